#pragma once

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <mutex>

namespace skyvane::test {

// logind's Manager object: GetSession answers one session's path, or fails as it does for a
// caller outside any session.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogindManager(bool inSession) : m_inSession(inSession) {}
    QStringList sessionsAsked() const;

public slots:
    QDBusObjectPath GetSession(const QString& sessionId);

private:
    const bool m_inSession;
    mutable std::mutex m_mutex;
    QStringList m_asked;
};

// A logind session object with its Active property.
class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

private:
    std::atomic<bool> m_active{false};
};

// org.freedesktop.login1 on the test's bus, on a connection of its own.
class FakeLogind {
public:
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_32";

    explicit FakeLogind(bool inSession = true, const QString& connectionName = QStringLiteral("fake-logind"));
    ~FakeLogind();

    QStringList sessionsAsked() const { return m_manager->sessionsAsked(); }
    void setInitiallyActive(bool active) { m_session->setActive(active); }
    // Each signal has been routed when these return.
    void prepareForSleep(bool start);
    void activeChanged(bool active,
                       const QString& interface = QStringLiteral("org.freedesktop.login1.Session"));

private:
    BusPeer m_peer;
    FakeLogindManager* m_manager;
    FakeLogindSession* m_session;
};

} // namespace skyvane::test
