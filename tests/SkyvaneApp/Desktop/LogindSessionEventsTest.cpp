/*
 * Drives the session observer with signals from a fake logind on the test's own bus and counts the
 * callbacks that result. Each test creates the fake before it calls observe, except the one that
 * checks what happens with no logind present. Signals arrive asynchronously, so a test that
 * expects nothing to happen sends a later signal that does count and waits for it before it checks
 * the counter.
 */
#include "SkyvaneApp/Desktop/LogindSessionEvents.h"

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"
#include "tests/SkyvaneApp/Desktop/FakeLogind.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace skyvane::test;
using Event = SessionEvents::Event;

namespace {

class LogindSessionEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }

    // Observes both events on the test's bus, where the fake logind stands in for the system's.
    std::unique_ptr<LogindSessionEvents> observe() {
        // The callbacks capture the fixture, which outlives the returned object because each test
        // holds that in a local variable.
        auto events = std::make_unique<LogindSessionEvents>(QDBusConnection::sessionBus());
        wakeObserved = events->addObserver(Event::didWake, [this] { ++wakes; });
        sessionObserved = events->addObserver(Event::sessionDidBecomeActive, [this] { ++activations; });
        return events;
    }

    int wakes = 0;
    int activations = 0;
    bool wakeObserved = false;
    bool sessionObserved = false;
};

TEST_F(LogindSessionEventsTest, WakingIsTheEndOfSleepOnly) {
    FakeLogind logind;
    const auto events = observe();
    ASSERT_TRUE(wakeObserved);
    logind.prepareForSleep(true);
    logind.activeChanged(true); // arrives after the sleep signal
    // Once the later signal has been counted, the sleep signal before it has been delivered too,
    // so zero wakes is a real result and not a matter of timing.
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_EQ(wakes, 0);
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
}

TEST_F(LogindSessionEventsTest, SessionBecomingActiveIsActiveTurningTrue) {
    FakeLogind logind;
    // Must be set before observe, so that the session already counts as active when observing
    // starts.
    logind.setInitiallyActive(true);
    const auto events = observe();
    ASSERT_TRUE(sessionObserved);
    EXPECT_EQ(logind.sessionsAsked(), QStringList{QStringLiteral("auto")});

    logind.activeChanged(true);                                                // already active: no turn
    logind.activeChanged(true, QStringLiteral("org.freedesktop.login1.User")); // another interface
    logind.activeChanged(false);
    logind.prepareForSleep(false); // a marker after the above
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
    EXPECT_EQ(activations, 0);

    logind.activeChanged(true);
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    // A repeated true is no new turn. The count stays at 1 while the wake marker takes wakes from
    // 1 to 2.
    logind.activeChanged(true);
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return wakes == 2; }));
    EXPECT_EQ(activations, 1);
}

TEST_F(LogindSessionEventsTest, SignalsFromAnotherSenderAreIgnored) {
    FakeLogind logind;
    const auto events = observe();
    {
        // A second connection sends the same path, interface and member as the real wake signal,
        // so only the sender tells them apart.
        BusPeer impostor(QStringLiteral("impostor"));
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        forged << false;
        impostor.sendRouted(forged);
    }
    logind.activeChanged(true);
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_EQ(wakes, 0);
}

TEST_F(LogindSessionEventsTest, OutsideASessionOnlyWakingIsObserved) {
    // With false the fake offers no session, so the two observers get different answers: waking
    // still works, while activation is refused.
    FakeLogind logind(false);
    const auto events = observe();
    EXPECT_TRUE(wakeObserved);
    EXPECT_FALSE(sessionObserved);
    logind.prepareForSleep(false);
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
}

TEST_F(LogindSessionEventsTest, WithoutLogindNothingIsObserved) {
    const auto onTestBus = observe();
    EXPECT_FALSE(wakeObserved);
    EXPECT_FALSE(sessionObserved);

    // The test runs without any system bus at all.
    LogindSessionEvents onSystemBus;
    EXPECT_FALSE(onSystemBus.addObserver(Event::didWake, [] {}));
    EXPECT_FALSE(onSystemBus.addObserver(Event::sessionDidBecomeActive, [] {}));
}

} // namespace
