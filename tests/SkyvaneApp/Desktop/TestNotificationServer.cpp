/*
 * Plays the desktop's notification server for tests: it records the alerts it is sent and can be
 * told to refuse calls or hold back answers. Tests change that behaviour from their thread while
 * D-Bus calls arrive on another, so the settings, the recorded calls and the held replies share
 * one mutex. Clicks and closings that a test simulates go out as signals on the server's own
 * connection.
 */
#include "tests/SkyvaneApp/Desktop/TestNotificationServer.h"

#include <QDBusMessage>

namespace skyvane::test {

namespace {
// Serves as both the bus name and the interface name of the signals.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

std::vector<NotificationServerObject::NotifyCall> NotificationServerObject::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void NotificationServerObject::setCapabilities(QStringList capabilities) {
    std::lock_guard lock(m_mutex);
    m_capabilities = std::move(capabilities);
}

void NotificationServerObject::failNotifyWith(std::optional<QString> message) {
    std::lock_guard lock(m_mutex);
    m_failure = std::move(message);
}

void NotificationServerObject::stall(bool stalled) {
    std::lock_guard lock(m_mutex);
    m_stalled = stalled;
}

void NotificationServerObject::answerStalled() {
    std::vector<std::pair<QDBusConnection, QDBusMessage>> held;
    {
        std::lock_guard lock(m_mutex);
        // Taking the whole list under the lock means each held reply is sent once, and sending
        // happens after the lock is released. The server stays stalled until stall(false).
        held.swap(m_held);
    }
    for (auto& [bus, reply] : held)
        bus.send(reply);
}

void NotificationServerObject::failServerInformationWith(std::optional<std::pair<QString, QString>> error) {
    std::lock_guard lock(m_mutex);
    m_infoFailure = std::move(error);
}

QString NotificationServerObject::GetServerInformation(QString& vendor, QString& version,
                                                       QString& specVersion) {
    {
        std::lock_guard lock(m_mutex);
        // Checked before the stall, so a configured error is answered at once even while stalled.
        if (m_infoFailure) {
            sendErrorReply(m_infoFailure->first, m_infoFailure->second);
            return {};
        }
        if (m_stalled) {
            // Keeps Qt from sending the return value as the reply. The connection and message are
            // available only during the call, so both are stored with the reply, whose values are
            // the return value followed by the three out parameters.
            setDelayedReply(true);
            m_held.emplace_back(connection(), message().createReply(
                                                  QVariantList{QStringLiteral("test-notification-server"),
                                                               QStringLiteral("Skyvane tests"),
                                                               QStringLiteral("1"), QStringLiteral("1.2")}));
            return {};
        }
    }
    vendor = QStringLiteral("Skyvane tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

QStringList NotificationServerObject::GetCapabilities() {
    std::lock_guard lock(m_mutex);
    return m_capabilities;
}

uint NotificationServerObject::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                      const QString& summary, const QString& body, const QStringList& actions,
                                      const QVariantMap& hints, int expireTimeout) {
    std::lock_guard lock(m_mutex);
    // A refused call is neither recorded nor given a number.
    if (m_failure) {
        sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"), *m_failure);
        return 0;
    }
    // A replacement keeps its id: a new alert gets 1, replacing 1 answers 1 again, and the next
    // new alert gets 2. Counting starts at 1 because 0 in replacesId means nothing is replaced.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_calls.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    if (m_stalled) {
        setDelayedReply(true);
        m_held.emplace_back(connection(), message().createReply(QVariant::fromValue(id)));
    }
    return id;
}

void NotificationServerObject::CloseNotification(uint id) {
    emit NotificationClosed(id, 3);
}

TestNotificationServer::TestNotificationServer(const QString& connectionName)
    : m_peer(connectionName), m_object(new NotificationServerObject) {
    // The object is exported before the name is taken, so whoever sees the name appear can already
    // call it.
    m_peer.exportObject(kPath, m_object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    m_peer.own(kService);
}

TestNotificationServer::~TestNotificationServer() {
    m_peer.release(kService);
}

void TestNotificationServer::invoke(uint id, const QString& actionKey) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_peer.sendRouted(signal);
}

void TestNotificationServer::closed(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_peer.sendRouted(signal);
}

} // namespace skyvane::test
