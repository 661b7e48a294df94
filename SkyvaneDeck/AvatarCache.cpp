/*
 * Fetches and decodes avatars on worker threads while the maps stay with the owner's thread.
 * request starts a thread per link, the thread posts its image back as a queued call, and land
 * stores it or notes the failure time before signalling. Workers do not touch the maps, which is
 * why there is no mutex; the owner's thread needs a running event loop for results to arrive.
 */
#include "SkyvaneDeck/AvatarCache.h"

#include "SkyvaneDeck/KeyRenderer.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <exception>

namespace skyvane {

namespace {

constexpr long long kMaxPixels = 8192LL * 8192LL;

QImage download(const HTTPTransport& transport, const std::string& url, std::stop_token stop) {
    HTTPRequest request;
    request.url = url;
    request.headers = {{"Accept", "image/*"}};
    request.timeout = AvatarCache::kTimeout;
    request.maxBodyBytes = AvatarCache::kMaxBytes;
    try {
        const HTTPReply reply = transport.send(request, stop);
        if (reply.status != 200 || reply.data.size() > AvatarCache::kMaxBytes)
            return {};
        return decodeAvatar(QByteArray(reply.data.data(), static_cast<qsizetype>(reply.data.size())));
    } catch (const std::exception&) {
        return {}; // any failure leaves the fallback picture; the retry delay applies
    }
}

} // namespace

QImage decodeAvatar(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size is checked before any pixels are decoded, so a small file that would unpack into a
    // huge image is refused early. 8192 by 8192 still passes, 8193 by 8192 does not; the product
    // is formed in long long so that it cannot overflow an int.
    if (!size.isValid() || static_cast<long long>(size.width()) * size.height() > kMaxPixels)
        return {};
    const QSize target(KeyRenderer::kAvatarSize, KeyRenderer::kAvatarSize);
    // Formats that can scale while decoding avoid building the full image; the rest are brought to
    // size below. Either way the aspect ratio is ignored, so a 200 by 100 picture is stretched to
    // a square.
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

AvatarCache::AvatarCache(std::shared_ptr<const HTTPTransport> transport, NowFunction now, QObject* parent)
    : QObject(parent), m_transport(std::move(transport)), m_now(std::move(now)) {}

AvatarCache::~AvatarCache() {
    // All are told to stop before any is joined, so they wind down together. The joins must finish
    // here, as the workers still use this object to post their results.
    for (auto& [url, thread] : m_downloads)
        thread.request_stop();
    m_downloads.clear(); // joins
}

const QImage* AvatarCache::picture(const std::string& url) const {
    const auto it = m_pictures.find(url);
    return it == m_pictures.end() ? nullptr : &it->second;
}

void AvatarCache::request(const std::string& url) {
    if (!url.starts_with("https:") || m_pictures.count(url) || m_downloads.count(url) ||
        m_pictures.size() >= kMaxPictures)
        return;
    // A link that failed at second 100 is refused at 129 and tried again from 130.
    if (const auto failed = m_failedAt.find(url);
        failed != m_failedAt.end() && secondsBetween(failed->second, m_now()) < kRetryDelay)
        return;
    auto transport = m_transport;
    m_downloads.emplace(url, std::jthread([this, transport, url](std::stop_token stop) {
                            QImage picture = download(*transport, url, stop);
                            // A stopped download posts nothing, since its owner is being
                            // destroyed.
                            if (stop.stop_requested())
                                return;
                            QMetaObject::invokeMethod(
                                this,
                                [this, url, picture = std::move(picture)]() mutable { land(url, picture); },
                                Qt::QueuedConnection);
                        }));
}

void AvatarCache::land(const std::string& url, QImage picture) {
    if (auto it = m_downloads.find(url); it != m_downloads.end()) {
        // Runs on the owner's thread through the queued call, so the worker never joins itself and
        // the wait is short.
        it->second.join(); // it has posted its result and is ending
        m_downloads.erase(it);
    }
    const bool kept = !picture.isNull();
    if (kept) {
        m_pictures[url] = std::move(picture);
        m_failedAt.erase(url);
    } else {
        m_failedAt[url] = m_now();
    }
    // Emitted last, so a slot that calls picture, pending or request already sees the new state.
    emit finished(QString::fromStdString(url), kept);
}

} // namespace skyvane
