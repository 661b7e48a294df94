#pragma once

#include "NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QHash>
#include <QObject>

namespace skyvane {

// Alerts through org.freedesktop.Notifications on a D-Bus connection. "Authorised" means a
// notification server answers. Each alert carries a "default" action; a click reported by the
// server that owns the name is handed to the delegate with the alert's request. Every alert is
// shown as the server presents it; the delegate's sound option (with the content's) decides
// whether the server plays a sound. Lives on the thread that created it; use it only there.
class FreedesktopNotificationCenter : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    explicit FreedesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                           QObject* parent = nullptr);

    void setDelegate(NotificationCenterDelegate* delegate) override { m_delegate = delegate; }
    void requestAuthorization(AuthorizationHandler handler) override;
    void add(const NotificationRequest& request, CompletionHandler completion) override;

    // The text of a failed D-Bus call, as shown to the user.
    static QString failureText(const QDBusError& error);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);
    void onServerChanged();

private:
    void notify(const NotificationRequest& request, bool bodyMarkup, CompletionHandler completion);
    void delivered(const NotificationRequest& request, uint id);

    QDBusConnection m_bus;
    NotificationCenterDelegate* m_delegate = nullptr;
    QHash<QString, uint> m_idByIdentifier;        // for replacing an earlier alert
    QHash<uint, NotificationRequest> m_delivered; // alerts the server may still report a click on
};

} // namespace skyvane
