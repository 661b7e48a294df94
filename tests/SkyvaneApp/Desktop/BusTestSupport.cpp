/*
 * Gives bus tests a second connection to the session bus, whose objects are served from a separate
 * thread. BusPeer exports objects and hands them to that thread; its destructor takes this apart
 * in order: paths, objects, connection, thread. drainPostedEvents works on the application's own
 * event loop instead.
 */
#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"

#include <QDBusConnectionInterface>

namespace skyvane::test {

// Queues a call behind the events already posted and pumps the loop until it has run; ensureApp()
// must have been called.
void drainPostedEvents() {
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    waitUntil([&] { return reached; });
}

BusPeer::BusPeer(const QString& name) : m_name(name), m_onThread(new QObject) {
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
    m_onThread->moveToThread(&m_thread);
    m_thread.start();
}

BusPeer::~BusPeer() {
    for (const QString& path : m_paths)
        connection().unregisterObject(path);
    // Blocks until the deletes are done, so the disconnect cannot overtake them. The thread must
    // still be running here, or this would never return.
    QMetaObject::invokeMethod(
        m_onThread,
        [this] {
            for (QObject* object : m_objects)
                delete object;
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(m_name);
    m_thread.quit();
    m_thread.wait();
    delete m_onThread;
}

QDBusConnection BusPeer::connection() const {
    return QDBusConnection(m_name);
}

bool BusPeer::own(const QString& service) {
    return connection().registerService(service);
}

void BusPeer::release(const QString& service) {
    connection().unregisterService(service);
}

void BusPeer::exportObject(const QString& path, QObject* object, QDBusConnection::RegisterOptions options) {
    // Registered first: QtDBus gives the object helpers of its own, which move along with it.
    connection().registerObject(path, object, options);
    object->moveToThread(&m_thread);
    m_paths.push_back(path);
    m_objects.push_back(object);
}

void BusPeer::sendRouted(const QDBusMessage& message) {
    connection().send(message);
    // The bus handles one connection's messages in order: once this answers, the message has gone out.
    connection().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
}

} // namespace skyvane::test
