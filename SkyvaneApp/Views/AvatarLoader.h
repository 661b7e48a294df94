#pragma once

#include "SkyvaneCore/http/HTTPTransport.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QThreadPool;

namespace skyvane {

// Downloads creator pictures from https links only and keeps the recent ones in memory.
// GUI thread only; downloads run through `run` (a thread pool by default) and land as `loaded`.
class AvatarLoader : public QObject {
    Q_OBJECT

public:
    using Executor = std::function<void(std::function<void()>)>;

    // Null http: the system transport. Empty run: a small thread pool of this loader's own.
    explicit AvatarLoader(std::shared_ptr<const HTTPTransport> http = nullptr, Executor run = {},
                          QObject* parent = nullptr);
    ~AvatarLoader() override; // stops downloads under way and waits for them

    // Whether a link may be shown or downloaded: its scheme is exactly "https".
    static bool loadable(const QString& url);

    // The cached picture of a loadable link; otherwise null, starting a download when none is
    // under way and the link did not fail in the last few minutes.
    QPixmap picture(const QString& url);

signals:
    void loaded(const QString& url);

private:
    void start(const QString& url);
    void finish(const QString& url, const QImage& image);

    std::shared_ptr<const HTTPTransport> m_http;
    Executor m_run;
    std::unique_ptr<QThreadPool> m_pool;
    std::stop_source m_stop;
    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_loading;
    QHash<QString, std::chrono::steady_clock::time_point> m_failedAt;
};

} // namespace skyvane
