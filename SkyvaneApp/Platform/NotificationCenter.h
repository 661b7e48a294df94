#pragma once

#include "NotificationCenterDelegate.h"
#include "NotificationRequest.h"

#include <functional>
#include <optional>

namespace skyvane {

// The desktop's user notifications. Used on one thread (the GUI thread); every handler is called
// later on that thread, exactly once.
class NotificationCenter {
public:
    using AuthorizationHandler = std::function<void(bool granted)>;
    // Absent on delivery; otherwise the user-facing text of the failure.
    using CompletionHandler = std::function<void(std::optional<QString> error)>;

    virtual ~NotificationCenter() = default;
    // Not owned: the delegate must outlive the center or be unset first (nullptr).
    virtual void setDelegate(NotificationCenterDelegate* delegate) = 0;
    // Whether alerts can be shown now.
    virtual void requestAuthorization(AuthorizationHandler handler) = 0;
    // Delivers the alert at once.
    virtual void add(const NotificationRequest& request, CompletionHandler completion) = 0;
};

} // namespace skyvane
