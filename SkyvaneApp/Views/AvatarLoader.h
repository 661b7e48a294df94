#pragma once

#include "SkyvaneCore/http/HTTPTransport.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QThreadPool;

namespace skyvane {

// Downloads creator pictures from https links only and keeps the recent ones in memory, each at the
// size it is shown, so rows showing the same link share one picture.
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

    // The cached picture of a loadable link for a circle `side` device pixels wide (its shorter side
    // is `side`); otherwise null, starting a download when none is under way and the link did not
    // fail in the last few minutes. `ratio` is the device pixel ratio the picture is drawn at.
    QPixmap picture(const QString& url, int side, qreal ratio = 1.0);

signals:
    void loaded(const QString& url);

private:
    struct Shown {
        int side;
        qreal ratio;
    };
    void start(const QString& url);
    void finish(const QString& url, Shown shown, QImage image);
    static QString key(const QString& url, int side);

    std::shared_ptr<const HTTPTransport> m_http;
    Executor m_run;
    std::unique_ptr<QThreadPool> m_pool;
    std::stop_source m_stop;
    QCache<QString, QPixmap> m_cache;
    QHash<QString, QList<Shown>> m_loading; // the sizes asked for, the one under way first
    QHash<QString, std::chrono::steady_clock::time_point> m_failedAt;
};

} // namespace skyvane
