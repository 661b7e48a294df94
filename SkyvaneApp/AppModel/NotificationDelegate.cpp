/*
 * Decides how an alert is shown and what a click on it opens. didReceive passes the alert's user
 * info through link(), which yields an address only if each check succeeds, and queues the opening
 * on the application's thread.
 */
#include "SkyvaneApp/AppModel/NotificationDelegate.h"

#include "SkyvaneCore/model/Platform.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

namespace skyvane {

NotificationDelegate::NotificationDelegate(std::shared_ptr<UrlOpener> opener) : m_opener(std::move(opener)) {}

PresentationOptions NotificationDelegate::willPresent(const NotificationRequest&) {
    return PresentationOptions{.banner = true, .sound = true};
}

std::optional<std::string> NotificationDelegate::link(const QVariantMap& userInfo) {
    const QVariant url = userInfo.value(QStringLiteral("url"));
    const QVariant platformWord = userInfo.value(QStringLiteral("platform"));
    // A missing key gives an invalid QVariant, which fails here too; other types are refused
    // rather than converted to text.
    if (url.typeId() != QMetaType::QString || platformWord.typeId() != QMetaType::QString)
        return std::nullopt;
    if (!QUrl(url.toString(), QUrl::StrictMode).isValid())
        return std::nullopt;
    const auto platform = platformFromRawValue(platformWord.toString().toStdString());
    std::string text = url.toString().toStdString();
    if (!platform || !SafeLink::allows(text, *platform))
        return std::nullopt;
    return text;
}

void NotificationDelegate::didReceive(const NotificationResponse& response,
                                      std::function<void()> completionHandler) {
    // Every response counts as a click, whatever its action.
    if (auto url = link(response.request.content.userInfo)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [opener = m_opener, url = std::move(*url)] { opener->open(url); },
            Qt::QueuedConnection);
    }
    // Runs whether or not there was a link, and does not wait for the queued opening.
    if (completionHandler)
        completionHandler();
}

} // namespace skyvane
