/*
 * Tests two pure decisions made by the shell: which window a launch opens, and where the popover
 * goes relative to its anchor. Both are called with plain values and compared with a table of
 * expected results, so no window is shown.
 */
#include "SkyvaneApp/Shell/LaunchPlan.h"

#include "SkyvaneApp/Shell/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace skyvane {
namespace {

// The cases fix an order of precedence. The self-test flag beats everything and opens no window,
// even on a first run. Next comes welcome, for a first run or --show-onboarding, which also wins
// over --show-settings. Settings needs an earlier opening, and with no known flag the result is
// none.
TEST(LaunchPlan, FlagsAndFirstRunDecideTheWindow) {
    using W = LaunchPlan::Window;
    struct Case {
        QStringList arguments;
        bool hasOpened;
        bool selfTest;
        W window;
    };
    const Case cases[] = {
        {{"SkyvaneApp"}, false, false, W::welcome},
        {{"SkyvaneApp"}, true, false, W::none},
        {{"SkyvaneApp", "--show-settings"}, true, false, W::settings},
        {{"SkyvaneApp", "--show-settings"}, false, false, W::welcome},
        {{"SkyvaneApp", "--show-onboarding"}, true, false, W::welcome},
        {{"SkyvaneApp", "--show-settings", "--show-onboarding"}, true, false, W::welcome},
        {{"SkyvaneApp", "--developer-tools", "--show-settings"}, true, false, W::settings},
        // Whole arguments only.
        {{"SkyvaneApp", "--show-settings=1"}, true, false, W::none},
        {{"SkyvaneApp", "-show-settings"}, true, false, W::none},
        {{"SkyvaneApp", "--status-animation-test"}, false, true, W::none},
        {{"SkyvaneApp", "--show-onboarding", "--status-animation-test"}, true, true, W::none},
        {{"SkyvaneApp", "--status-animation-testing"}, true, false, W::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() +
                     (c.hasOpened ? " (opened before)" : " (first run)"));
        const LaunchPlan plan = LaunchPlan::from(c.arguments, c.hasOpened);
        EXPECT_EQ(plan.selfTest, c.selfTest);
        EXPECT_EQ(plan.window, c.window);
    }
}

TEST(PopoverPlacement, StaysBesideItsAnchorAndOnScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize popover(410, 500);
    struct Case {
        const char* what;
        QRect anchor;
        QPoint expected;
    };
    // The popover is centred on the anchor with a gap of 4, then kept on screen. QRect's centre of
    // 1000 to 1023 is 1011, so x is 1011 - 205 = 806 and y is 24 + 4 = 28. At the left edge 15 -
    // 205 is negative and becomes 0. Where the space below is too short, as from 1084 on a 1080
    // screen, it goes above.
    const Case cases[] = {
        {"icon in a top panel, centred below", {1000, 0, 24, 24}, {1011 - 205, 28}},
        {"icon at the right edge", {1890, 0, 24, 24}, {1920 - 410, 28}},
        {"icon at the left edge", {4, 0, 24, 24}, {0, 28}},
        {"icon in a bottom panel, above", {1000, 1056, 24, 24}, {806, 1056 - 4 - 500}},
        {"cursor in the middle", {960, 540, 1, 1}, {960 - 205, 545}},
        {"cursor near the bottom", {960, 900, 1, 1}, {960 - 205, 900 - 4 - 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopoverPlacement::position(c.anchor, popover, screen), c.expected) << c.what;

    // A second screen to the right, and a popover taller than the screen.
    EXPECT_EQ(PopoverPlacement::position({2000, 0, 24, 24}, popover, {1920, 0, 1280, 1024}),
              QPoint(1920, 28));
    // Neither side has room for 2000 pixels, so the top edge wins and y is 0. Centring gives 111 -
    // 150 = -39, which also becomes 0.
    EXPECT_EQ(PopoverPlacement::position({100, 100, 24, 24}, QSize(300, 2000), screen), QPoint(0, 0));
}

} // namespace
} // namespace skyvane
