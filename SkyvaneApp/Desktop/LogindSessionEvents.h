#pragma once

#include "SkyvaneApp/Desktop/SessionEvents.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace skyvane {

// Wake and session events from systemd-logind (org.freedesktop.login1) on the system bus:
// PrepareForSleep(false) is a wake; the Active property of this process's session (logind's
// "auto" session) turning true is a session becoming active. Without logind on the bus nothing
// can be observed, which is not an error. The constructor asks logind once (blocking, briefly);
// observers run on the thread that created the object.
class LogindSessionEvents : public QObject, public SessionEvents {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

    explicit LogindSessionEvents(QDBusConnection bus = QDBusConnection::systemBus(),
                                 QObject* parent = nullptr);

    bool addObserver(Event event, Observer observer) override;

private slots:
    void onPrepareForSleep(bool start);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void watchSession();
    static void notifyAll(const std::vector<Observer>& observers);

    QDBusConnection m_bus;
    bool m_wakeWatched = false;
    bool m_sessionWatched = false;
    std::optional<bool> m_active;
    std::vector<Observer> m_wakeObservers;
    std::vector<Observer> m_sessionObservers;
};

} // namespace skyvane
