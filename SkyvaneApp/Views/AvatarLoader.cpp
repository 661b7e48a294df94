#include "SkyvaneApp/Views/AvatarLoader.h"

#include "SkyvaneCore/http/CurlTransport.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>

namespace skyvane {

namespace {

// In kilobytes: room for a few thousand 44-point pictures at 1x, so a long list does not evict
// pictures its rows still show and fetch them again.
constexpr int kCachedKilobytes = 32 * 1024;
constexpr int kPicturePixels = 88; // 44 points at 2x
constexpr std::size_t kMaxBytes = 2 * 1024 * 1024;
constexpr int kMaxSide = 4096; // refuse images that would take far more memory than a face needs
constexpr auto kRetryAfter = std::chrono::minutes(10);

// The picture behind `url`, scaled to fill a square; null when anything fails.
QImage download(const HTTPTransport& http, const std::string& url, std::stop_token stop) {
    HTTPRequest request;
    request.url = url;
    request.maxBodyBytes = kMaxBytes;
    HTTPReply reply;
    try {
        reply = http.send(request, stop);
    } catch (const std::exception&) {
        return {};
    }
    if (reply.status < 200 || reply.status > 299)
        return {};
    QByteArray bytes = QByteArray::fromStdString(reply.data);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.scaled(kPicturePixels, kPicturePixels, Qt::KeepAspectRatioByExpanding,
                        Qt::SmoothTransformation);
}

// `image` with its shorter side `side`, drawn as a painter scaling it into the circle would, so the
// circle shows the same pixels as when it scaled the larger picture itself.
// Any thread.
QImage shownAt(const QImage& image, int side) {
    const QSize size = image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
    if (size == image.size())
        return image;
    QImage shown(size, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return shown;
}

int kilobytes(const QPixmap& picture) {
    return std::max(1, static_cast<int>(qint64(picture.width()) * picture.height() * 4 / 1024));
}

} // namespace

AvatarLoader::AvatarLoader(std::shared_ptr<const HTTPTransport> http, Executor run, QObject* parent)
    : QObject(parent), m_http(http ? std::move(http) : std::make_shared<CurlTransport>()),
      m_run(std::move(run)), m_cache(kCachedKilobytes) {
    if (!m_run) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(3);
        m_run = [pool = m_pool.get()](std::function<void()> task) { pool->start(std::move(task)); };
    }
}

// Tasks use this object, so the pool is told to stop and then waited for. Tasks given to a
// caller's executor must have ended before this runs.
AvatarLoader::~AvatarLoader() {
    m_stop.request_stop();
    if (m_pool)
        m_pool->waitForDone();
}

bool AvatarLoader::loadable(const QString& url) {
    const auto colon = url.indexOf(u':');
    return colon > 0 && QStringView(url).left(colon) == u"https";
}

QString AvatarLoader::key(const QString& url, int side) {
    return QString::number(side) + u' ' + url;
}

QPixmap AvatarLoader::picture(const QString& url, int side, qreal ratio) {
    if (!loadable(url) || side <= 0)
        return {};
    if (const QPixmap* cached = m_cache.object(key(url, side)))
        return *cached;
    if (const auto loading = m_loading.find(url); loading != m_loading.end()) {
        if (std::none_of(loading->cbegin(), loading->cend(),
                         [side](const Shown& s) { return s.side == side; }))
            loading->append({side, ratio});
        return {};
    }
    const auto failed = m_failedAt.constFind(url);
    if (failed != m_failedAt.cend() && std::chrono::steady_clock::now() - *failed < kRetryAfter)
        return {};
    m_loading.insert(url, {{side, ratio}});
    start(url);
    return {};
}

// Downloads `url` for the first size asked for. The picture is brought to the shown size on the
// download's thread, so results waiting for the GUI thread are small.
void AvatarLoader::start(const QString& url) {
    m_failedAt.remove(url);
    const Shown shown = m_loading.value(url).constFirst();
    m_run([this, http = m_http, stop = m_stop.get_token(), url, shown] {
        QImage image = download(*http, url.toStdString(), stop);
        if (!image.isNull())
            image = shownAt(image, shown.side);
        QMetaObject::invokeMethod(
            this,
            [this, url, shown, image = std::move(image)]() mutable { finish(url, shown, std::move(image)); },
            Qt::QueuedConnection);
    });
}

void AvatarLoader::finish(const QString& url, Shown shown, QImage image) {
    if (image.isNull()) {
        m_loading.remove(url);
        m_failedAt.insert(url, std::chrono::steady_clock::now());
        return;
    }
    auto* picture = new QPixmap(QPixmap::fromImage(std::move(image)));
    picture->setDevicePixelRatio(shown.ratio);
    m_cache.insert(key(url, shown.side), picture, kilobytes(*picture));
    // Another size asked for meanwhile (a screen of another pixel ratio) is fetched next.
    auto loading = m_loading.find(url);
    loading->removeFirst();
    if (loading->isEmpty())
        m_loading.erase(loading);
    else
        start(url);
    emit loaded(url);
}

} // namespace skyvane
