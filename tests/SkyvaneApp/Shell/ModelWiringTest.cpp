// The tray item over a real model (on fakes): it follows the published snapshot and checking
// state, and opening the popover forces a check.
#include "SkyvaneApp/Shell/StatusBarController.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"
#include "tests/SkyvaneApp/Shell/ShellFakes.h"
#include "tests/support/FakeAdapter.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

// Builds a started model with three saved creators, one of them muted, and a tray controller on
// top of it. Tests set the state the adapter reports through answer and drive checks through the
// harness.
class ModelWiringTest : public ::testing::Test {
protected:
    ModelWiringTest() {
        adapter = std::make_shared<test::FakeAdapter>(
            Platform::twitch, 60, [this](const auto& creators, TimePoint now, std::stop_token) {
                ObservationMap map;
                for (const auto& c : creators)
                    map[c.id] = Observation::make(answer, now, 180);
                return map;
            });
        // The adapter and the saved creators have to be in place before start(), which brings up
        // the model that the controller then points to.
        harness.adapters = {adapter};
        Creator muted = test::makeCreator(Platform::twitch, "bravo");
        muted.notifications = false;
        harness.save({test::makeCreator(Platform::twitch, "alpha"), muted,
                      test::makeCreator(Platform::twitch, "charlie")});
        model = &harness.start();
        StatusBarController::Options options;
        options.timer = std::make_unique<test::FakePulseTimer>(pulse);
        options.opener = std::make_shared<test::RecordingUrlOpener>();
        controller = std::make_unique<StatusBarController>(model, std::move(options));
    }
    // The controller holds a plain pointer to the model, so it goes first, while the harness is
    // still alive.
    ~ModelWiringTest() override { controller.reset(); }

    // Atomic, so the adapter's callback may read it on another thread while a test changes it.
    // Declared first, it is destroyed last, after the adapter that reads it.
    std::atomic<LiveState> answer{LiveState::live};
    std::shared_ptr<test::FakeAdapter> adapter;
    test::Harness harness;
    AppModel* model = nullptr;
    std::shared_ptr<test::FakePulse> pulse = std::make_shared<test::FakePulse>();
    std::unique_ptr<StatusBarController> controller;
};

TEST_F(ModelWiringTest, CountFollowsTheSnapshotLeavingOutMutedCreators) {
    EXPECT_EQ(controller->count(), 0); // every saved creator is still being checked
    harness.turn();
    // All three creators are reported live, but bravo is muted, so 3 - 1 = 2.
    EXPECT_EQ(controller->count(), 2);
    EXPECT_EQ(controller->item()->toolTip(), QString::fromUtf8("2 creators live \u2014 click to open"));
    EXPECT_TRUE(controller->animating());
    EXPECT_FALSE(controller->item()->icon().isMask());

    // This changes just what the next check will report, so time has to move on and another turn
    // has to run before the tray can follow.
    answer = LiveState::offline;
    harness.advance(61);
    harness.turn();
    EXPECT_EQ(controller->count(), 0);
    EXPECT_FALSE(controller->animating());
    // Copies of a QIcon share a cache key, so this proves the idle icon itself is back, not a
    // lookalike.
    EXPECT_EQ(controller->item()->icon().cacheKey(), controller->idleImage().cacheKey());
}

TEST_F(ModelWiringTest, OpeningThePopoverForcesACheckAndClosingDoesNot) {
    harness.turn();
    const int before = adapter->fetches();
    controller->click();
    ASSERT_TRUE(controller->popoverShown());
    // Both conditions are needed: refreshing() may still be false before the check begins, and the
    // fetch count may rise before it ends.
    ASSERT_TRUE(test::waitUntil([&] { return adapter->fetches() > before && !model->refreshing(); }));

    const int afterOpen = adapter->fetches();
    controller->click();
    EXPECT_FALSE(controller->popoverShown());
    // Lets queued events run, so a check wrongly started by closing would have its chance to show
    // up in the count.
    QApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return !model->refreshing(); }));
    EXPECT_EQ(adapter->fetches(), afterOpen);
}

int trackerViews() {
    const auto widgets = QApplication::allWidgets();
    // allWidgets() includes hidden widgets, so a view kept behind a closed popover is still
    // counted.
    return static_cast<int>(std::count_if(widgets.begin(), widgets.end(), [](const QWidget* w) {
        return w->inherits("skyvane::TrackerView");
    }));
}

// An idle tray item holds no watchlist: the popover and its view are made by the first click,
// then kept and reused.
TEST_F(ModelWiringTest, TheWatchlistIsBuiltWhenThePopoverFirstOpens) {
    harness.turn();
    EXPECT_EQ(trackerViews(), 0);
    EXPECT_FALSE(controller->popoverShown());
    controller->click();
    ASSERT_TRUE(controller->popoverShown());
    EXPECT_EQ(trackerViews(), 1);
    // The first of these clicks closes the popover and the second opens it again, which must not
    // add a second view.
    controller->click();
    controller->click();
    EXPECT_TRUE(controller->popoverShown());
    EXPECT_EQ(trackerViews(), 1);
    controller->click();
    // Waits for the checks begun by opening to finish before the fixture is torn down.
    ASSERT_TRUE(test::waitUntil([&] { return !model->refreshing(); }));
}

} // namespace
} // namespace skyvane
