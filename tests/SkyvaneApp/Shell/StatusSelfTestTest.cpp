#include "ShellFakes.h"
#include "StatusBarController.h"
#include "StatusSelfTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace skyvane {
namespace {

struct SelfTestRun {
    QJsonObject report;
    double waited = 0;
    bool done = false;
};

// The whole self-test in virtual time over a controller without a model.
SelfTestRun runSelfTest(test::VirtualTime& time, bool systemReduced = false) {
    StatusBarController::Options options;
    options.timer = std::make_unique<test::FakePulseTimer>(time.pulse);
    options.systemReducedMotion = [systemReduced] { return systemReduced; };
    options.opener = std::make_shared<test::RecordingUrlOpener>();
    options.now = time.clock();
    StatusBarController controller(nullptr, std::move(options));
    SelfTestRun run;
    auto wait = time.wait();
    StatusSelfTest selfTest(controller, [&](double seconds, std::function<void()> then) {
        run.waited += seconds;
        wait(seconds, std::move(then));
    });
    selfTest.run([&](const QJsonObject& report) {
        run.report = report;
        run.done = true;
    });
    return run;
}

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
        const SelfTestRun run = runSelfTest(time, systemReduced);
        ASSERT_TRUE(run.done);
        EXPECT_EQ(failures(run.report), QStringList());
        EXPECT_EQ(run.report.value("clicks").toInt(), 6);
        EXPECT_EQ(run.report.value("frames").toInt(), 4);
        // 19 steps in the 7.6 seconds each pass pulses, 5 in the 2 seconds of checking.
        EXPECT_EQ(run.report.value("ticks").toInt(), 3 * 19 + 5);
        EXPECT_NEAR(run.waited, 29.8, 1e-9);
        EXPECT_EQ(run.report.keys(), (QStringList{"clicks", "failures", "frames", "ticks"}));
    }
}

TEST(StatusSelfTest, TimerThatNeverFiresFailsCadenceAndChecking) {
    test::VirtualTime time;
    time.pulse->dead = true;
    const SelfTestRun run = runSelfTest(time);
    ASSERT_TRUE(run.done);
    EXPECT_EQ(failures(run.report), (QStringList{"Timer cadence", "Timer cadence", "Timer cadence",
                                                 "Checking pulses adaptive monochrome"}));
    EXPECT_EQ(run.report.value("ticks").toInt(), 0);
    EXPECT_EQ(run.report.value("clicks").toInt(), 6);
}

TEST(StatusSelfTest, ReportIsPrettyJsonWithoutTrailingLineBreak) {
    const QJsonObject report{{"failures", QJsonArray{"Timer cadence"}}, {"ticks", 3}, {"clicks", 6}, {"frames", 4}};
    const QByteArray text = StatusSelfTest::reportText(report);
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("\n    \"clicks\": 6"));
    QJsonParseError error;
    EXPECT_EQ(QJsonDocument::fromJson(text, &error).object(), report) << error.errorString().toStdString();
}

} // namespace
} // namespace skyvane
