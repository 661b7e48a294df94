/*
 * Puts a fake logind on the session bus, with one manager object and one session object served
 * from a BusPeer's thread. Calls to GetSession arrive on that thread and are recorded under a lock
 * for the test to read. The test drives the other direction, sending sleep and activity signals
 * that have been routed by the time the call returns.
 */
#include "tests/SkyvaneApp/Desktop/FakeLogind.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace skyvane::test {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
} // namespace

QStringList FakeLogindManager::sessionsAsked() const {
    std::lock_guard lock(m_mutex);
    return m_asked;
}

QDBusObjectPath FakeLogindManager::GetSession(const QString& sessionId) {
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the session check, so refused calls are listed too.
        m_asked << sessionId;
    }
    if (!m_inSession) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                       QStringLiteral("Caller does not belong to any known session."));
        return {};
    }
    return QDBusObjectPath(QString::fromLatin1(FakeLogind::kSessionPath));
}

// The name is taken last, so whoever sees the service appear finds both objects in place. The peer
// owns and deletes them.
FakeLogind::FakeLogind(bool inSession, const QString& connectionName)
    : m_peer(connectionName), m_manager(new FakeLogindManager(inSession)), m_session(new FakeLogindSession) {
    m_peer.exportObject(kManagerPath, m_manager, QDBusConnection::ExportAllSlots);
    m_peer.exportObject(QString::fromLatin1(kSessionPath), m_session, QDBusConnection::ExportAllProperties);
    m_peer.own(kService);
}

FakeLogind::~FakeLogind() {
    m_peer.release(kService);
}

void FakeLogind::prepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(
        kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    m_peer.sendRouted(signal);
}

void FakeLogind::activeChanged(bool active, const QString& interface) {
    // Set before the signal goes out, so a receiver that reads the property back gets the new
    // value.
    m_session->setActive(active);
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kSessionPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << interface << QVariantMap{{QStringLiteral("Active"), active}} << QStringList{};
    m_peer.sendRouted(signal);
}

} // namespace skyvane::test
