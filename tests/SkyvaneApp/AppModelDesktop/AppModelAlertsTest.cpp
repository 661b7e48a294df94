// Live alerts through the real notification center and the test notification server.
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "tests/SkyvaneApp/AppModelDesktop/DesktopHarness.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/Gate.h"

#include <QDeadlineTimer>
#include <atomic>
#include <fstream>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Every creator live in session `session`, with its stream link.
std::shared_ptr<FakeAdapter> liveKick(std::shared_ptr<std::string> session) {
    // The lambda shares the string and reads it at each fetch, so a test starts a new session by
    // assigning to it, without replacing the adapter.
    return std::make_shared<FakeAdapter>(
        Platform::kick, 60, [session](const std::vector<Creator>& creators, TimePoint now, std::stop_token) {
            ObservationMap map;
            for (const auto& c : creators) {
                Observation o = Observation::make(LiveState::live, now, 180);
                o.sessionID = *session;
                o.streamURL = "https://kick.com/" + c.handle;
                map[c.id] = o;
            }
            return map;
        });
}

// Reports every creator live at once, then holds the pass until `gate` opens.
struct HeldProgressiveKick {
    // Both members are shared pointers copied into the callback, so the adapter can keep using
    // them independently of this struct's lifetime.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<bool>> reported = std::make_shared<std::atomic<bool>>(false);

    std::shared_ptr<FakeProgressiveAdapter> adapter() const {
        return std::make_shared<FakeProgressiveAdapter>(
            Platform::kick, 60,
            [gate = gate, reported = reported](const std::vector<Creator>& creators, TimePoint now,
                                               const ProgressivePlatformAdapter::ResultCallback& onResult,
                                               std::stop_token) {
                ObservationMap map;
                for (const auto& c : creators) {
                    Observation o = Observation::make(LiveState::live, now, 180);
                    o.sessionID = "held";
                    // The result is handed over here, ahead of the returned map, and for all
                    // creators before reported turns true. A test that sees the flag knows the
                    // results are out while the pass is still running.
                    onResult(c.id, o);
                    map[c.id] = o;
                }
                *reported = true;
                gate->arriveAndWait();
                return map;
            });
    }
};

std::vector<QString> summaries(const TestNotificationServer& server) {
    std::vector<QString> out;
    for (const auto& call : server.calls())
        out.push_back(call.summary);
    return out;
}

} // namespace

TEST_F(DesktopModelTest, AlertsGoOutTogetherWithSoundAndIconAndAStalledServerHoldsNothingUp) {
    enableAlerts();
    h.adapters = {liveKick(std::make_shared<std::string>("1"))};
    h.save({makeCreator(Platform::kick, "ann"), makeCreator(Platform::kick, "bea"),
            makeCreator(Platform::kick, "cat")});
    // A stalled server records calls but leaves them unanswered until answerStalled(), so each
    // delivery stays open until the center's own time limit, 3000 ms in this fixture.
    server->object().stall(true);
    AppModel& model = h.start();

    // This wait ends although no alert has been answered, so a pass does not depend on the
    // delivery of its alerts.
    h.await([&](auto done) { model.refresh(true, done); });
    // All three reach the desktop before the first of them has given up waiting.
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() == 3 || !model.message().isNull(); }));
    // The wait above also ends when a message appears, so these two checks tell the cases apart.
    // If alerts went out one after another, the second call would come only after the first had
    // timed out, and the message would be there.
    EXPECT_EQ(server->calls().size(), 3u);
    EXPECT_TRUE(model.message().isNull());
    for (const auto& call : server->calls()) {
        EXPECT_EQ(call.appIcon, "com.mossgateapplications.skyvane");
        EXPECT_EQ(call.hints.value("sound-name").toString(), "message-new-instant");
        EXPECT_EQ(call.hints.value("desktop-entry").toString(), "com.mossgateapplications.skyvane");
    }
    // The loop goes on while the desktop says nothing.
    h.advance(10);
    h.turn();
    // The snapshot carries the advanced clock time, which proves that it was made anew after the
    // alerts went out.
    EXPECT_EQ(model.snapshot().generatedAt, h.now());

    ASSERT_TRUE(waitUntil([&] { return !model.message().isNull(); }));
    EXPECT_EQ(model.message(),
              "A live notification could not be delivered: The desktop\u2019s notification service "
              "did not answer.");
    server->object().answerStalled();
}

TEST_F(DesktopModelTest, TurningAlertsOnHasThreeOutcomes) {
    // A failure is a D-Bus error name with its text. AccessDenied gives the app's own hint about
    // desktop settings, while the other error shows its text unchanged. That other error also
    // leaves the switch where it was: false stays false and true stays true.
    const struct {
        const char* what;
        bool before;
        std::optional<std::pair<QString, QString>> failure;
        bool after;
        QString message;
    } cases[] = {
        {"granted", false, std::nullopt, true, QString()},
        {"denied", false, std::pair<QString, QString>{"org.freedesktop.DBus.Error.AccessDenied", "No."},
         false,
         "Notifications are disabled on your computer. Enable Skyvane in your desktop\u2019s notification "
         "settings."},
        {"failed, was off", false, std::pair<QString, QString>{"org.example.Broken", "The server is broken."},
         false, "The server is broken."},
        {"failed, was on", true, std::pair<QString, QString>{"org.example.Broken", "The server is broken."},
         true, "The server is broken."},
    };
    for (const auto& c : cases) {
        // The setting is written before the start, so that the new model begins with it.
        enableAlerts(c.before);
        // With nullopt the server answers normally, which also clears the failure of the round
        // before.
        server->object().failServerInformationWith(c.failure);
        AppModel& model = h.start();
        int announced = 0;
        QObject::connect(&model, &AppModel::notificationsEnabledChanged, [&] { ++announced; });
        h.await([&](auto done) { model.setNotifications(true, done); });
        EXPECT_EQ(model.notificationsEnabled(), c.after) << c.what;
        // The stored setting must agree with the model, or the next start would show another value
        // than this run did.
        EXPECT_EQ(settingValue("notificationsEnabled"), c.after ? "true" : "false") << c.what;
        EXPECT_EQ(model.message(), c.message) << c.what;
        EXPECT_GE(announced, 1) << c.what; // the toggle shows the outcome
        // Each round has its own model, and the reference must not be used after this stop.
        h.stop();
    }
    enableAlerts(true);
    // Destroying the server leaves the bus without a notification service, which is a different
    // failure from an error reply.
    server.reset();
    AppModel& model = h.start();
    h.await([&](auto done) { model.setNotifications(true, done); });
    EXPECT_TRUE(model.notificationsEnabled()); // the old value stays
    EXPECT_EQ(model.message(), "No notification service is running on your desktop.");
}

TEST_F(DesktopModelTest, AlertsOnThenOffBeforeTheDesktopAnswersEndsOff) {
    // The stall keeps the request to turn alerts on waiting while the later request to turn them
    // off runs to its end.
    server->object().stall(true);
    AppModel& model = h.start();
    bool onDone = false;
    model.setNotifications(true, [&] { onDone = true; });
    h.await([&](auto done) { model.setNotifications(false, done); });
    // The answer to the first request arrives only now, after alerts were turned off. It must not
    // turn them on again, but the first caller still gets its callback.
    server->object().answerStalled();
    ASSERT_TRUE(waitUntil([&] { return onDone; }));
    EXPECT_FALSE(model.notificationsEnabled());
    EXPECT_EQ(settingValue("notificationsEnabled"), "false");
}

TEST_F(DesktopModelTest, OneAlertPerSessionAlsoAcrossARestart) {
    enableAlerts();
    auto session = std::make_shared<std::string>("s1");
    h.adapters = {liveKick(session)};
    h.save({makeCreator(Platform::kick, "mira", "Mira")});
    AppModel& first = h.start();
    h.await([&](auto done) { first.refresh(true, done); });
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() == 1; }));

    // The second run has a new model and a new center over the same data folder, so it must learn
    // from saved data that s1 was already announced.
    AppModel& second = restart();
    h.await([&](auto done) { second.refresh(true, done); });
    // Letting posted events run first gives a wrong second alert the chance to show up before the
    // count.
    drainPostedEvents();
    EXPECT_EQ(server->calls().size(), 1u); // the same session, seen by a second run

    *session = "s2";
    // The adapter's interval is 60 seconds, so at 61 the creator is due and the refresh with false
    // reaches the adapter.
    h.advance(61);
    h.await([&](auto done) { second.refresh(false, done); });
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() == 2; }));
    EXPECT_EQ(summaries(*server), (std::vector<QString>{"Mira is live", "Mira is live"}));
}

TEST_F(DesktopModelTest, AClickOnAnAlertOfAnEarlierRunOpensItsCheckedLink) {
    enableAlerts();
    h.adapters = {liveKick(std::make_shared<std::string>("7"))};
    h.save({makeCreator(Platform::kick, "mira"), makeCreator(Platform::kick, "sam")});
    AppModel& first = h.start();
    h.await([&](auto done) { first.refresh(true, done); });
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() == 2; }));
    // This takes the alerts to arrive in the order in which the creators were saved, mira first.
    const uint mira = server->calls()[0].id, sam = server->calls()[1].id;
    const auto file = h.dir.path() / "notifications.json";
    auto kept = [&] {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // The file is polled because the links may be written later than the server sees the calls.
    // Stopping too early could leave the second run without them.
    ASSERT_TRUE(waitUntil([&] {
        const std::string text = kept();
        return text.find("kick.com/mira") != std::string::npos &&
               text.find("kick.com/sam") != std::string::npos;
    }));
    h.stop();

    // While the app was away, the kept link of one alert was tampered with.
    std::string text = kept();
    const auto at = text.find("https://kick.com/sam");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string("https://kick.com/sam").size(), "https://kick.evil.example/sam");
    // The temporary stream is closed at the end of this statement, so the changed text is on disk
    // before the restart.
    std::ofstream(file, std::ios::trunc) << text;

    restart();
    // The altered alert is clicked first. Once mira's link has opened, sam's click has had its
    // turn too, and the exact comparison below shows that it opened nothing.
    server->invoke(sam);
    server->invoke(mira);
    ASSERT_TRUE(waitUntil([&] { return !h.opener->opened().empty(); }));
    drainPostedEvents();
    EXPECT_EQ(h.opener->opened(), std::vector<std::string>{"https://kick.com/mira"});
}

// An alert is decided when it is due: a creator whose removal completes meanwhile gets none, one
// whose removal fails (and so stays) gets its alert.
TEST_F(DesktopModelTest, AnAlertDueDuringARemovalFollowsItsOutcome) {
    for (const bool removalFails : {false, true}) {
        enableAlerts();
        const HeldProgressiveKick kick;
        h.adapters = {kick.adapter()};
        const Creator mira = makeCreator(Platform::kick, "mira", "Mira");
        h.save({mira});
        AppModel& model = h.start();
        // The server keeps its calls over both rounds, so each round counts from here.
        const size_t before = server->calls().size();

        bool passDone = false;
        model.refresh(true, [&] { passDone = true; });
        // This loop sleeps on purpose. Using waitUntil would let events run, and the model could
        // apply the live result before the removal begins.
        const QDeadlineTimer limit(10000);
        while (!*kick.reported && !limit.hasExpired())
            QThread::msleep(5); // the live result is on its way to the model, not yet applied
        ASSERT_TRUE(*kick.reported);
        // Blocking the tracking file makes the removal fail when it tries to save.
        if (removalFails)
            h.block(h.trackingFile());
        bool removed = false;
        model.remove(mira.id, [&] { removed = true; });
        ASSERT_TRUE(waitUntil([&] { return removed; }));
        // The gate opens only after the removal has finished, so its outcome is settled while the
        // pass is still held.
        kick.gate->open();
        ASSERT_TRUE(waitUntil([&] { return passDone; }));
        if (removalFails) {
            ASSERT_TRUE(waitUntil([&] { return server->calls().size() == before + 1; }));
            EXPECT_EQ(server->calls().back().summary, "Mira is live");
            h.unblock(h.trackingFile());
        } else {
            const QDeadlineTimer settle(300); // long enough for an alert to reach the server
            // The condition depends on time alone. Waiting this way keeps events running, so an
            // unwanted alert could still arrive and be counted.
            waitUntil([&] { return settle.hasExpired(); });
            EXPECT_EQ(server->calls().size(), before);
        }
        h.stop();
    }
}
