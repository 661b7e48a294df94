/*
 * Checks the tray item's controller without real time passing. The fixture gives it a fake pulse
 * timer, a clock and a motion setting held in fields, and an opener that records links. A test
 * changes a field, calls the controller or emits a tray or menu signal, then reads back the icon,
 * tooltip, popover and counters. Icons of one controller are compared by cache key, where an equal
 * key means the same stored picture; icons of two controllers are compared by pixels.
 */
#include "SkyvaneApp/Shell/StatusBarController.h"

#include "SkyvaneApp/Shell/StatusPopover.h"
#include "tests/SkyvaneApp/Shell/ShellFakes.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>
#include <set>

namespace skyvane {
namespace {

using test::FakePulse;
using test::FakePulseTimer;
using test::pixels;

// Counts the key presses that reach a widget.
class KeyRecorder : public QObject {
public:
    int presses = 0;
    // Returning false lets the event go on to the widget. Watch one widget at a time: a key press
    // it ignores is passed to its parents and would be counted again there.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

class StatusBarControllerTest : public ::testing::Test {
protected:
    // The callbacks read the fixture's fields through this, so a later change to systemReduced or
    // now is seen the next time the controller asks. The pulse is shared, which keeps it readable
    // after the controller has taken the timer.
    StatusBarControllerTest() {
        StatusBarController::Options options;
        options.timer = std::make_unique<FakePulseTimer>(pulse);
        options.systemReducedMotion = [this] { return systemReduced; };
        options.opener = opener;
        options.now = [this] { return now; };
        controller = std::make_unique<StatusBarController>(nullptr, std::move(options));
    }

    qint64 shown() const { return controller->item()->icon().cacheKey(); }
    // The alpha of a pixel on the glyph's inner upper arc, clear of the count badge.
    int glyphAlpha() const { return pixels(controller->item()->icon()).pixelColor(18, 7).alpha(); }

    std::shared_ptr<FakePulse> pulse = std::make_shared<FakePulse>();
    std::shared_ptr<test::RecordingUrlOpener> opener = std::make_shared<test::RecordingUrlOpener>();
    bool systemReduced = false;
    TimePoint now = fromEpochSeconds(1'800'000'000);
    // Declared last and so destroyed first, while the fields its callbacks read still exist.
    std::unique_ptr<StatusBarController> controller;
};

TEST_F(StatusBarControllerTest, DisplayStates) {
    struct Case {
        int count;
        bool checking;
        bool reduced;
        bool idleImage;
        bool mask;
        bool pulsing;
    };
    const Case cases[] = {
        {0, false, false, true, true, false},  // idle
        {0, true, false, true, true, true},    // checking: still glyph first
        {2, false, false, false, false, true}, // live
        {2, true, false, false, false, true},  // live wins over checking
        {0, true, true, true, true, false},    // checking, reduced motion
        {3, false, true, false, false, false}, // live, reduced motion
        {-4, false, false, true, true, false}, // never negative
    };
    // One controller runs through the whole table, so a row also tests the change from the row
    // before: -4 must read back as max(-4, 0) = 0 and bring back the idle image after the live
    // count 3. systemReduced is set before the two calls, which decide whether to pulse.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "count " << c.count << " checking " << c.checking << " reduced " << c.reduced);
        systemReduced = c.reduced;
        controller->setChecking(c.checking);
        controller->setCount(c.count);
        EXPECT_EQ(controller->count(), std::max(c.count, 0));
        EXPECT_EQ(shown() == controller->idleImage().cacheKey(), c.idleImage);
        EXPECT_EQ(controller->item()->icon().isMask(), c.mask);
        EXPECT_EQ(controller->animating(), c.pulsing);
        if (c.pulsing) {
            EXPECT_DOUBLE_EQ(pulse->interval, 0.4);
        }
    }
}

TEST_F(StatusBarControllerTest, TooltipGivesTheCount) {
    // One creator in the singular; the tooltip keeps the whole count where the badge shows "99+".
    const std::pair<int, const char*> cases[] = {{0, "Skyvane \u2014 click to open"},
                                                 {1, "1 creator live \u2014 click to open"},
                                                 {2, "2 creators live \u2014 click to open"},
                                                 {12, "12 creators live \u2014 click to open"},
                                                 {150, "150 creators live \u2014 click to open"}};
    for (const auto& [count, tip] : cases) {
        controller->setCount(count);
        EXPECT_EQ(controller->item()->toolTip(), QString::fromUtf8(tip));
    }
}

// The badge follows the count through every change, as a controller shown that count first draws it.
TEST_F(StatusBarControllerTest, TheBadgeIsRedrawnForEveryNewCount) {
    // Builds a second controller whose first count is the expected one, so no earlier badge can
    // linger in its picture. Its own pulse leaves the fixture's timer untouched.
    auto firstPicture = [](int count) {
        StatusBarController::Options options;
        options.timer = std::make_unique<FakePulseTimer>(std::make_shared<FakePulse>());
        options.systemReducedMotion = [] { return true; }; // holds the first picture
        StatusBarController fresh(nullptr, std::move(options));
        fresh.setCount(count);
        return pixels(fresh.item()->icon());
    };
    systemReduced = true;
    // The list returns to 2 after 3, goes past 99 and passes through 0, so a badge kept from an
    // earlier count would show. Neighbours must differ for the check against before, which starts
    // as a null image, unequal to a 36 × 36 picture.
    const int counts[] = {2, 3, 2, 7, 150, 0, 5};
    QImage before;
    for (const int count : counts) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        controller->setCount(count);
        const QImage shownNow = pixels(controller->item()->icon());
        EXPECT_TRUE(shownNow == firstPicture(count)) << "the badge is not the one drawn for this count";
        EXPECT_FALSE(shownNow == before) << "the picture did not change with the count";
        EXPECT_EQ(controller->item()->toolTip(), StatusBarController::toolTip(count));
        before = shownNow;
    }
}

TEST_F(StatusBarControllerTest, LivePulseStartsAtTheThirdFrame) {
    controller->setCount(1);
    std::vector<qint64> keys{shown()};
    std::vector<int> alphas{glyphAlpha()};
    for (int i = 0; i < 5; ++i) {
        pulse->tick();
        keys.push_back(shown());
        alphas.push_back(glyphAlpha());
    }
    // Frames 2, 1, 2, 3, 0, 1 at the opacities 1.0, 0.8, 1.0, 0.8, 0.55, 0.8.
    EXPECT_EQ(keys[0], keys[2]);
    EXPECT_EQ(keys[1], keys[5]);
    // Frames 1 and 3 share the opacity 0.8 but must be separate pictures.
    EXPECT_NE(keys[1], keys[3]);
    EXPECT_NE(keys[0], keys[4]);
    EXPECT_EQ(controller->ticks(), 5);
    // The margin of 4 allows for rounding: an alpha of 255 gives 204 at 0.8 and 140.25 at 0.55.
    EXPECT_NEAR(alphas[1], alphas[0] * 0.8, 4);
    EXPECT_NEAR(alphas[4], alphas[0] * 0.55, 4);
    EXPECT_EQ(alphas[2], alphas[0]);

    // A check starting restarts the red pulse at frame 2 and never shows the checking pulse.
    controller->setChecking(true);
    EXPECT_EQ(shown(), keys[0]);
    pulse->tick();
    EXPECT_EQ(shown(), keys[1]);
    EXPECT_FALSE(controller->item()->icon().isMask());
}

TEST_F(StatusBarControllerTest, CheckingPulseStartsFromTheStillGlyph) {
    controller->setChecking(true);
    EXPECT_EQ(shown(), controller->idleImage().cacheKey());
    std::set<qint64> frames;
    // Four ticks must give four different keys, none of them the idle image's; a repeated frame
    // would leave the set smaller than 4.
    for (int i = 0; i < 4; ++i) {
        pulse->tick();
        EXPECT_TRUE(controller->item()->icon().isMask());
        EXPECT_NE(shown(), controller->idleImage().cacheKey());
        frames.insert(shown());
    }
    EXPECT_EQ(frames.size(), 4u);
    controller->setChecking(false);
    EXPECT_FALSE(controller->animating());
    EXPECT_EQ(shown(), controller->idleImage().cacheKey());
}

TEST_F(StatusBarControllerTest, ReducedMotionStopsThePulseAtTheNextStepAtTheLatest) {
    controller->setCount(2);
    const qint64 still = shown();
    pulse->tick();
    systemReduced = true;
    pulse->tick(); // the step notices and stops
    EXPECT_FALSE(controller->animating());
    // The stop brings back the picture setCount showed first, and the stopping step is not
    // counted: two ticks were fired, but ticks() is 1.
    EXPECT_EQ(shown(), still);
    EXPECT_EQ(controller->ticks(), 1);

    systemReduced = false;
    // A stopped pulse has no next step that could notice that motion is allowed again, so the
    // controller is told. Events are processed before the check because the restart may be queued.
    controller->reducedMotionChanged();
    QApplication::processEvents();
    EXPECT_TRUE(controller->animating());

    // The self-test's override wins over the system.
    controller->setTestReducedMotion(true);
    // Setting the same count again makes the controller decide anew with the override in force.
    // Both directions are tried: true stops a pulse the system allows, false starts one although
    // the system reduces motion.
    controller->setCount(2);
    EXPECT_FALSE(controller->animating());
    systemReduced = true;
    controller->setTestReducedMotion(false);
    controller->setCount(2);
    EXPECT_TRUE(controller->animating());
}

TEST_F(StatusBarControllerTest, ClicksTogglePopover) {
    controller->click();
    EXPECT_TRUE(controller->popoverShown());
    controller->click();
    EXPECT_FALSE(controller->popoverShown());
    EXPECT_EQ(controller->clicks(), 2);
}

// What the tray reports for each click: a quick second click comes as a double click only.
TEST_F(StatusBarControllerTest, EveryLeftClickTogglesThePopoverAndTheMenuClickClosesIt) {
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool shownAfter;
    } clicks[] = {
        {QSystemTrayIcon::Trigger, true},     {QSystemTrayIcon::DoubleClick, false},
        {QSystemTrayIcon::DoubleClick, true}, {QSystemTrayIcon::Context, false},
        {QSystemTrayIcon::Trigger, true},     {QSystemTrayIcon::MiddleClick, true},
        {QSystemTrayIcon::Trigger, false},
    };
    int i = 0;
    // The rows are one sequence on one popover. The clock stands still, so the Trigger after
    // Context also shows that a close by the menu click is not taken for one from outside: it
    // opens the popover at once.
    for (const auto& c : clicks) {
        emit controller->item()->activated(c.reason);
        EXPECT_EQ(controller->popoverShown(), c.shownAfter) << "click " << i++;
    }
}

TEST_F(StatusBarControllerTest, ClickThatClosedThePopoverFromOutsideDoesNotReopenIt) {
    controller->click();
    controller->popover()->close(); // Qt closes a popup on a click outside it
    // At 0.1 s the click counts as the one that closed the popover and does not open it. The next,
    // 0.2 s after the close, does.
    now = addSeconds(now, 0.1);
    controller->click(); // that click, reaching the tray item
    EXPECT_FALSE(controller->popoverShown());
    now = addSeconds(now, 0.1);
    controller->click();
    EXPECT_TRUE(controller->popoverShown());
    controller->click();

    // The close by toggling just before is not taken for one from outside, so this click opens at
    // the same clock time. After the outside close, a full second passes, too long for the last
    // click to belong to it.
    controller->click();
    controller->popover()->close();
    now = addSeconds(now, 1);
    controller->click();
    EXPECT_TRUE(controller->popoverShown());
}

TEST_F(StatusBarControllerTest, EscapeClosesThePopoverAndGoesNoFurther) {
    KeyRecorder recorder;
    QWidget* content = controller->popover()->content();
    // Qt calls an object's newest event filter first, so a count of zero means the key was stopped
    // before it came to this recorder.
    content->installEventFilter(&recorder);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

    controller->click();
    QApplication::sendEvent(content, &escape);
    EXPECT_FALSE(controller->popoverShown());
    EXPECT_EQ(recorder.presses, 0);

    QApplication::sendEvent(content, &escape); // closed: delivered as usual
    EXPECT_EQ(recorder.presses, 1);

    controller->click();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(content, &other);
    EXPECT_TRUE(controller->popoverShown());
    EXPECT_EQ(recorder.presses, 2);
}

TEST_F(StatusBarControllerTest, PopoverWithoutModelShowsTheTestText) {
    const auto labels = controller->popover()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Animation responsiveness test"));
    // QLabel's default format guesses whether a text is markup; plain text rules that out.
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
}

// Lists one level, with separators as a dash. A submenu appears by its title and is read with a
// second call.
QStringList titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

QAction* action(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

TEST_F(StatusBarControllerTest, MenuItems) {
    QMenu* menu = controller->menu();
    EXPECT_EQ(controller->item()->contextMenu(), menu);
    EXPECT_EQ(titles(menu),
              (QStringList{"Check now", QString::fromUtf8("Settings\u2026"), "Help", "-", "Quit Skyvane"}));
    QAction* help = action(menu, "Help");
    ASSERT_TRUE(help && help->menu());
    EXPECT_EQ(titles(help->menu()),
              (QStringList{"Getting started", QString::fromUtf8("Whatnot terms\u2026")}));
    for (const QAction* a : menu->actions())
        EXPECT_TRUE(a->shortcut().isEmpty());

    // The recording opener takes the link, so it can be compared without starting a browser.
    action(help->menu(), QString::fromUtf8("Whatnot terms\u2026"))->trigger();
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://legal.whatnot.com/"}));

    // Without a model the model actions do nothing.
    action(menu, "Check now")->trigger();
    action(menu, QString::fromUtf8("Settings\u2026"))->trigger();
    action(help->menu(), "Getting started")->trigger();
    // Work the three actions may have queued runs here, while the controller still exists.
    QApplication::processEvents();
}

TEST_F(StatusBarControllerTest, MenuClosesThePopover) {
    controller->click();
    ASSERT_TRUE(controller->popoverShown());
    emit controller->menu()->aboutToShow();
    EXPECT_FALSE(controller->popoverShown());
    // and that close is not taken for a click outside
    controller->click();
    EXPECT_TRUE(controller->popoverShown());
}

// The handle also serves as the name. The id is random, so equal handles would still make separate
// creators.
Creator creator(const char* handle, bool alerts) {
    Creator c;
    c.id = Uuid::random();
    c.platform = Platform::twitch;
    c.handle = c.name = handle;
    c.notifications = alerts;
    return c;
}

TEST(StatusBarControllerCount, LiveCreatorsWithAlertsOnCount) {
    const TimePoint t = fromEpochSeconds(1'800'000'000);
    Snapshot snapshot;
    snapshot.creators = {
        {creator("alpha", true), Observation::make(LiveState::live, t, 600)},
        {creator("bravo", false), Observation::make(LiveState::live, t, 600)},
        {creator("charlie", true), Observation::make(LiveState::offline, t, 600)},
        {creator("delta", true), Observation::make(LiveState::live, t, 600)},
        {creator("echo", true), Observation::make(LiveState::unknown, t, 600)},
    };
    // alpha and delta count. bravo is live with alerts off, charlie is offline, and echo's unknown
    // state does not pass for live.
    EXPECT_EQ(StatusBarController::liveCount(snapshot), 2);
    EXPECT_EQ(StatusBarController::liveCount(Snapshot{}), 0);
}

} // namespace
} // namespace skyvane
