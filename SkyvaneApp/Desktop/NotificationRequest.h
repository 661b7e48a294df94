#pragma once

#include <QString>
#include <QVariantMap>

namespace skyvane {

// What an alert shows and carries. userInfo travels with the alert and comes back with a click.
struct NotificationContent {
    QString title;
    QString body; // plain text; never read as markup
    QVariantMap userInfo;
    bool sound = true; // the desktop's default notification sound
};

// One alert to deliver at once; a request with the identifier of an earlier one replaces it.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
};

// The user acted on a delivered alert (a click, or any of its actions).
struct NotificationResponse {
    NotificationRequest request;
    QString actionIdentifier;
};

// How an alert is presented while the application runs.
struct PresentationOptions {
    bool banner = false;
    bool sound = false;
};

} // namespace skyvane
