/*
 * Turns the argument list and the stored first-run flag into one plan, testing the flags in a
 * fixed order.
 */
#include "SkyvaneApp/Shell/LaunchPlan.h"

namespace skyvane {

LaunchPlan LaunchPlan::from(const QStringList& arguments, bool hasOpened) {
    LaunchPlan plan;
    // Returning here keeps the window at none, so a first run of the self-test opens no welcome
    // window.
    if (arguments.contains(QStringLiteral("--status-animation-test"))) {
        plan.selfTest = true;
        return plan;
    }
    if (!hasOpened || arguments.contains(QStringLiteral("--show-onboarding")))
        plan.window = Window::welcome;
    else if (arguments.contains(QStringLiteral("--show-settings")))
        plan.window = Window::settings;
    return plan;
}

} // namespace skyvane
