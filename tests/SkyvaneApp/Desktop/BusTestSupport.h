#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <vector>

namespace skyvane::test {

// The process's one QCoreApplication, created on first use.
void ensureApp();

// Runs the event loop until pred holds; false once a generous safety limit passes.
template <class Pred> bool waitUntil(Pred pred) {
    const QDeadlineTimer limit(10000);
    while (!pred()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop until everything posted to it so far has run.
void drainPostedEvents();

// A connection of its own to the session bus whose exported objects answer on a thread of their
// own, so code under test may block on them. Unregisters everything on destruction, and deletes
// the objects on their thread before the connection goes: QtDBus relays an object's signals only
// from its own thread, and must hold no pointer to an object that is being deleted.
class BusPeer {
public:
    explicit BusPeer(const QString& name);
    ~BusPeer();
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    QDBusConnection connection() const;
    bool own(const QString& service);
    void release(const QString& service);
    // Takes the object, moves it to the peer's thread and exports it at path.
    void exportObject(const QString& path, QObject* object, QDBusConnection::RegisterOptions options);
    // Sends the message, then waits for a round trip through the bus, so that it has been routed.
    void sendRouted(const QDBusMessage& message);

private:
    QString m_name;
    QThread m_thread;
    QObject* m_onThread; // runs the deletes on m_thread
    std::vector<QString> m_paths;
    std::vector<QObject*> m_objects;
};

} // namespace skyvane::test
