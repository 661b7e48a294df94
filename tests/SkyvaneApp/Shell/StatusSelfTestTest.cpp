/*
 * Runs the tray item's self-test from start to report within one call, then checks the report, its
 * text and the exit status. The wait handed to the self-test comes from VirtualTime and calls its
 * continuation before returning, so almost 30 seconds of pulsing pass without delay. Timer and
 * controller follow the same virtual clock, which makes the tick count and the waited time exact
 * figures.
 */
#include "SkyvaneApp/Shell/StatusSelfTest.h"

#include "SkyvaneApp/Shell/StatusBarController.h"
#include "tests/SkyvaneApp/Shell/ShellFakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

struct SelfTestRun {
    QJsonObject report;
    double waited = 0;
    bool done = false;
};

// The whole self-test in virtual time over a controller without a model.
SelfTestRun runSelfTest(test::VirtualTime& time, bool systemReduced = false,
                        const std::function<void(StatusBarController&, int wait)>& meddle = {}) {
    StatusBarController::Options options;
    options.timer = std::make_unique<test::FakePulseTimer>(time.pulse);
    options.systemReducedMotion = [systemReduced] { return systemReduced; };
    options.opener = std::make_shared<test::RecordingUrlOpener>();
    options.now = time.clock();
    StatusBarController controller(nullptr, std::move(options));
    SelfTestRun run;
    auto wait = time.wait();
    int waits = 0;
    // meddle runs before a wait and gets its number, counted from 0, so a test can change the
    // controller at a chosen point. The locals captured by reference stay valid because the run
    // ends before this function returns.
    StatusSelfTest selfTest(controller, [&](double seconds, std::function<void()> then) {
        if (meddle)
            meddle(controller, waits++);
        run.waited += seconds;
        wait(seconds, std::move(then));
    });
    selfTest.run([&](const QJsonObject& report) {
        run.report = report;
        run.done = true;
    });
    return run;
}

// A report without the list also gives an empty result, so callers first assert that the run
// finished.
QStringList failures(const QJsonObject& report) {
    QStringList out;
    for (const QJsonValue& v : report.value("failures").toArray())
        out << v.toString();
    return out;
}

TEST(StatusSelfTest, CorrectItemPasses) {
    for (bool systemReduced : {false, true}) {
        SCOPED_TRACE(systemReduced ? "system reduces motion" : "system animates");
        test::VirtualTime time;
        // Both rounds expect the same figures: the self-test sets reduced motion itself, over what
        // the system says.
        const SelfTestRun run = runSelfTest(time, systemReduced);
        ASSERT_TRUE(run.done);
        EXPECT_EQ(failures(run.report), QStringList());
        EXPECT_EQ(run.report.value("clicks").toInt(), 6);
        EXPECT_EQ(run.report.value("frames").toInt(), 4);
        // 19 steps in the 7.6 seconds each pass pulses, 5 in the 2 seconds of checking.
        EXPECT_EQ(run.report.value("ticks").toInt(), 3 * 19 + 5);
        // Of this time, 3 * 7.6 + 2 = 24.8 seconds pulse, and at 0.4 seconds a step that makes the
        // 62 ticks.
        EXPECT_NEAR(run.waited, 29.8, 1e-9);
        EXPECT_EQ(run.report.keys(), (QStringList{"clicks", "failures", "frames", "ticks"}));
    }
}

TEST(StatusSelfTest, TimerThatNeverFiresFailsCadenceAndChecking) {
    test::VirtualTime time;
    // A dead pulse still accepts a start and reads as active, so the controller believes it is
    // pulsing. The virtual waits go on without firing it, and the run still reaches its report.
    time.pulse->dead = true;
    const SelfTestRun run = runSelfTest(time);
    ASSERT_TRUE(run.done);
    EXPECT_EQ(failures(run.report), (QStringList{"Timer cadence", "Timer cadence", "Timer cadence",
                                                 "Checking pulses adaptive monochrome"}));
    EXPECT_EQ(run.report.value("ticks").toInt(), 0);
    EXPECT_EQ(run.report.value("clicks").toInt(), 6);
}

// The click target is what the user clicks: a tray icon taken away during the passes fails it.
TEST(StatusSelfTest, ATrayIconThatGoesAwayFailsStableClickTarget) {
    test::VirtualTime time;
    const SelfTestRun run = runSelfTest(time, false, [](StatusBarController& controller, int wait) {
        if (wait == 1) // the first click has opened the popover
            controller.item()->hide();
    });
    ASSERT_TRUE(run.done);
    // The icon is hidden once and stays hidden, so each of the three passes reports it.
    EXPECT_EQ(failures(run.report),
              (QStringList{"Stable click target", "Stable click target", "Stable click target"}));
}

TEST(StatusSelfTest, ExitsWithZeroOnlyForAWrittenReportWithoutFailures) {
    const QJsonObject passed{{"failures", QJsonArray{}}, {"ticks", 62}, {"clicks", 6}, {"frames", 4}};
    const QJsonObject failed{
        {"failures", QJsonArray{"Popover opens"}}, {"ticks", 62}, {"clicks", 6}, {"frames", 4}};
    // A missing list must not be read as an empty one, which means passed.
    const QJsonObject noList{{"ticks", 62}, {"clicks", 6}, {"frames", 4}};
    const struct {
        const char* what;
        QJsonObject report;
        QByteArray written;
        int status;
    } cases[] = {
        {"passed", passed, StatusSelfTest::reportText(passed), 0},
        {"failed", failed, StatusSelfTest::reportText(failed), 1},
        {"not written", passed, QByteArray(), 1},
        {"no failure list", noList, StatusSelfTest::reportText(noList), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusSelfTest::exitStatus(c.report, c.written), c.status) << c.what;
}

TEST(StatusSelfTest, ReportIsPrettyJsonWithoutTrailingLineBreak) {
    const QJsonObject report{
        {"failures", QJsonArray{"Timer cadence"}}, {"ticks", 3}, {"clicks", 6}, {"frames", 4}};
    const QByteArray text = StatusSelfTest::reportText(report);
    // Qt's indented JSON ends in a line break, which reportText has to drop.
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("\n    \"clicks\": 6"));
    QJsonParseError error;
    EXPECT_EQ(QJsonDocument::fromJson(text, &error).object(), report) << error.errorString().toStdString();
}

} // namespace
} // namespace skyvane
