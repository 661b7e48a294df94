#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <QImage>
#include <QObject>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace skyvane {

// Downloaded avatar pictures, kept decoded and scaled to the key's avatar circle so that a
// hundred of them stay small. Downloads run on worker threads through the transport (at most one
// per link at a time) and land on the owner's thread. A link that failed is not asked for again
// for kRetryDelay seconds. Owner's (GUI) thread only.
class AvatarCache : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxBytes = 4'999'999;
    static constexpr std::size_t kMaxPictures = 100;
    static constexpr double kRetryDelay = 30;
    static constexpr double kTimeout = 10;

    AvatarCache(std::shared_ptr<const HTTPTransport> transport, NowFunction now, QObject* parent = nullptr);
    ~AvatarCache() override; // stops and joins the downloads in flight

    // The picture of a link, or null.
    const QImage* picture(const std::string& url) const;

    // Starts a download of `url` unless it is not an https link, is cached, in flight, failed less
    // than kRetryDelay ago, or kMaxPictures are cached. The transport refuses redirects off https.
    void request(const std::string& url);

    std::size_t size() const { return m_pictures.size(); }
    bool pending(const std::string& url) const { return m_downloads.count(url) != 0; }

signals:
    // A download ended (picture kept or not).
    void finished(const QString& url, bool kept);

private:
    void land(const std::string& url, QImage picture);

    std::shared_ptr<const HTTPTransport> m_transport;
    NowFunction m_now;
    std::map<std::string, QImage> m_pictures;
    std::map<std::string, TimePoint> m_failedAt;
    std::map<std::string, std::jthread> m_downloads;
};

// Decodes picture bytes into an image of the avatar circle's size; null when they are not a
// picture or it is implausibly large.
QImage decodeAvatar(const QByteArray& bytes);

} // namespace skyvane
