#pragma once

#include "SkyvaneApp/Desktop/DeliveredAlerts.h"
#include "SkyvaneApp/Desktop/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <filesystem>

namespace skyvane {

// Alerts through org.freedesktop.Notifications on a D-Bus connection. "Authorised" means a
// notification server answers. Each alert carries a "default" action, the application's icon (by
// its theme name, and by its installed file when one is found), its desktop entry and, unless the delegate or
// the content says otherwise, the standard sound "message-new-instant". A click reported by the server that
// showed the alert is handed to the delegate with the alert's request, also after a restart when
// `deliveredFile` keeps them. Every call to the server is bounded by `callTimeoutMs`; alerts do not wait for
// each other. Lives on the thread that created it; use it only there.
class FreedesktopNotificationCenter : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kAppIcon = "com.mossgateapplications.skyvane"; // installed in hicolor
    static constexpr const char* kSoundName = "message-new-instant";

    struct Options {
        int callTimeoutMs = 4000;
        std::filesystem::path deliveredFile; // empty: clicks are known for this run only
        DeliveredAlerts::Now now;            // null: the system clock
        QString imagePath; // sent as "image-path" beside the icon's name (InstalledIcon); empty: not sent
    };

    explicit FreedesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus());
    FreedesktopNotificationCenter(QDBusConnection bus, Options options, QObject* parent = nullptr);

    void setDelegate(NotificationCenterDelegate* delegate) override { m_delegate = delegate; }
    void requestAuthorization(AuthorizationHandler handler) override;
    void add(const NotificationRequest& request, CompletionHandler completion) override;

    // The text of a failed D-Bus call, as shown to the user.
    static QString failureText(const QDBusError& error);

private slots:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& signal);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& signal);
    void onServerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void notify(const NotificationRequest& request, bool bodyMarkup, CompletionHandler completion);
    void delivered(const NotificationRequest& request, const QString& server, uint id);

    QDBusConnection m_bus;
    Options m_options;
    NotificationCenterDelegate* m_delegate = nullptr;
    QHash<QString, QPair<QString, uint>> m_idByIdentifier; // this run's alerts, for replacing them
    DeliveredAlerts m_delivered;                           // alerts a server may still report a click on
};

} // namespace skyvane
