#pragma once

#include "SkyvaneApp/Desktop/NotificationRequest.h"

#include <functional>

namespace skyvane {

// Decides how alerts are presented and handles the user's responses. Called on the
// notification center's thread.
class NotificationCenterDelegate {
public:
    virtual ~NotificationCenterDelegate() = default;
    // Asked once for each alert as it is delivered.
    virtual PresentationOptions willPresent(const NotificationRequest& request) = 0;
    // The user responded to one of this application's alerts; completionHandler must be called once.
    virtual void didReceive(const NotificationResponse& response,
                            std::function<void()> completionHandler) = 0;
};

} // namespace skyvane
