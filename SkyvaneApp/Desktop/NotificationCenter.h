#pragma once

#include "SkyvaneApp/Desktop/NotificationCenterDelegate.h"
#include "SkyvaneApp/Desktop/NotificationRequest.h"

#include <functional>
#include <optional>

namespace skyvane {

// The answer to a request to show alerts.
struct Authorization {
    enum class Outcome {
        granted, // alerts can be shown
        denied,  // the desktop refuses this application's alerts
        failed,  // no answer: the request itself failed; `failure` says why
    };
    Outcome outcome = Outcome::failed;
    QString failure; // user-facing text, for `failed`
};

// The desktop's user notifications. Used on one thread (the GUI thread); every handler is called
// later on that thread, exactly once, within a few seconds even when the desktop does not answer.
class NotificationCenter {
public:
    using AuthorizationHandler = std::function<void(Authorization)>;
    // Absent on delivery; otherwise the user-facing text of the failure.
    using CompletionHandler = std::function<void(std::optional<QString> error)>;

    virtual ~NotificationCenter() = default;
    // Not owned: the delegate must outlive the center or be unset first (nullptr).
    virtual void setDelegate(NotificationCenterDelegate* delegate) = 0;
    // Whether alerts can be shown now.
    virtual void requestAuthorization(AuthorizationHandler handler) = 0;
    // Delivers the alert at once; several may be under way together.
    virtual void add(const NotificationRequest& request, CompletionHandler completion) = 0;
};

} // namespace skyvane
