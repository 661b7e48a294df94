#pragma once

#include <QStringList>

namespace skyvane {

// What a launch does, from the command line (flags match whole arguments, anywhere) and the
// defaults key "hasOpenedSkyvane". The welcome window wins over the settings window.
struct LaunchPlan {
    enum class Window { none, welcome, settings };

    bool selfTest = false; // "--status-animation-test": no model, no window
    Window window = Window::none;

    static LaunchPlan from(const QStringList& arguments, bool hasOpened);
    bool operator==(const LaunchPlan&) const = default;
};

} // namespace skyvane
