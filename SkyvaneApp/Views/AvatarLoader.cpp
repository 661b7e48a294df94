#include "SkyvaneApp/Views/AvatarLoader.h"

#include "SkyvaneCore/http/CurlTransport.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

namespace skyvane {

namespace {

constexpr int kCachedPictures = 200;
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

} // namespace

AvatarLoader::AvatarLoader(std::shared_ptr<const HTTPTransport> http, Executor run, QObject* parent)
    : QObject(parent), m_http(http ? std::move(http) : std::make_shared<CurlTransport>()),
      m_run(std::move(run)), m_cache(kCachedPictures) {
    if (!m_run) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(3);
        m_run = [pool = m_pool.get()](std::function<void()> task) { pool->start(std::move(task)); };
    }
}

AvatarLoader::~AvatarLoader() {
    m_stop.request_stop();
    if (m_pool)
        m_pool->waitForDone();
}

bool AvatarLoader::loadable(const QString& url) {
    const auto colon = url.indexOf(u':');
    return colon > 0 && QStringView(url).left(colon) == u"https";
}

QPixmap AvatarLoader::picture(const QString& url) {
    if (!loadable(url))
        return {};
    if (const QPixmap* cached = m_cache.object(url))
        return *cached;
    if (m_loading.contains(url))
        return {};
    const auto failed = m_failedAt.constFind(url);
    if (failed != m_failedAt.cend() && std::chrono::steady_clock::now() - *failed < kRetryAfter)
        return {};
    start(url);
    return {};
}

void AvatarLoader::start(const QString& url) {
    m_loading.insert(url);
    m_failedAt.remove(url);
    m_run([this, http = m_http, stop = m_stop.get_token(), url] {
        QImage image = download(*http, url.toStdString(), stop);
        QMetaObject::invokeMethod(
            this, [this, url, image] { finish(url, image); }, Qt::QueuedConnection);
    });
}

void AvatarLoader::finish(const QString& url, const QImage& image) {
    m_loading.remove(url);
    if (image.isNull()) {
        m_failedAt.insert(url, std::chrono::steady_clock::now());
        return;
    }
    m_cache.insert(url, new QPixmap(QPixmap::fromImage(image)));
    emit loaded(url);
}

} // namespace skyvane
