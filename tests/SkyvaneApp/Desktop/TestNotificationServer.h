#pragma once

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace skyvane::test {

// The org.freedesktop.Notifications interface a desktop's notification server exports, recording
// every Notify call. Answers on its own thread (see BusPeer).
class NotificationServerObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct NotifyCall {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    std::vector<NotifyCall> calls() const;
    void setCapabilities(QStringList capabilities);
    // Every later Notify fails with this error message.
    void failNotifyWith(std::optional<QString> message);
    // While stalled, calls are recorded as they arrive but answered only by answerStalled().
    void stall(bool stalled);
    void answerStalled();
    // Every later GetServerInformation fails with this D-Bus error (name, message).
    void failServerInformationWith(std::optional<std::pair<QString, QString>> error);

public slots:
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    mutable std::mutex m_mutex;
    std::vector<NotifyCall> m_calls;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    std::optional<QString> m_failure;
    std::optional<std::pair<QString, QString>> m_infoFailure;
    bool m_stalled = false;
    std::vector<std::pair<QDBusConnection, QDBusMessage>> m_held; // replies owed while stalled
    uint m_nextId = 1;
};

// A notification server on the session bus, on a connection of its own.
class TestNotificationServer {
public:
    explicit TestNotificationServer(
        const QString& connectionName = QStringLiteral("test-notification-server"));
    ~TestNotificationServer();

    NotificationServerObject& object() { return *m_object; }
    std::vector<NotificationServerObject::NotifyCall> calls() const { return m_object->calls(); }
    // The user clicked the alert (or one of its actions); the signal has been routed when this returns.
    void invoke(uint id, const QString& actionKey = QStringLiteral("default"));
    void closed(uint id, uint reason = 2);

private:
    BusPeer m_peer;
    NotificationServerObject* m_object; // owned by m_peer
};

} // namespace skyvane::test
