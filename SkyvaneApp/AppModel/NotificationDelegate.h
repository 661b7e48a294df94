#pragma once

#include "SkyvaneApp/Desktop/NotificationCenterDelegate.h"
#include "SkyvaneApp/Desktop/UrlOpener.h"

#include <memory>
#include <optional>
#include <string>

namespace skyvane {

// The notification center's delegate: live alerts show as a banner with sound even while the
// application is in front, and a click opens the alert's "url" for its "platform" after the
// safe-link check. Holds no state but the opener; may be called on any thread. The link is opened
// later on the application's main thread (needs a QCoreApplication).
class NotificationDelegate : public NotificationCenterDelegate {
public:
    explicit NotificationDelegate(std::shared_ptr<UrlOpener> opener);

    PresentationOptions willPresent(const NotificationRequest& request) override;
    void didReceive(const NotificationResponse& response, std::function<void()> completionHandler) override;

    // The link a click on an alert with this user info opens, or nothing.
    static std::optional<std::string> link(const QVariantMap& userInfo);

private:
    std::shared_ptr<UrlOpener> m_opener;
};

} // namespace skyvane
