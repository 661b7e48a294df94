// Start-up, the loop, refresh results and live alerts.
#include "SkyvaneApp/Desktop/ShortTime.h"
#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/FileReplacements.h"
#include "tests/support/Gate.h"

#include <QCoreApplication>
#include <QSettings>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Reads in binary mode, so comparisons before and after a test are byte for byte. A file that
// can't be opened gives an empty string rather than an error.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Kick creators answer as `live` says for their handle; session "s-" + the counter's value.
struct LiveKick {
    // Held by shared pointer because the adapter's lambda keeps its own copies. A test can then
    // change the values after construction, and the adapter stays usable in the harness after this
    // struct, declared later, is gone.
    std::shared_ptr<std::atomic<int>> session = std::make_shared<std::atomic<int>>(1);
    // Full answers by handle, which take the place of the plain live or offline one. The map has
    // no lock, so change it only while no pass is running, as the alert test does after awaiting a
    // refresh.
    std::shared_ptr<std::map<std::string, Observation>> extra =
        std::make_shared<std::map<std::string, Observation>>();
    std::shared_ptr<FakeAdapter> adapter;
    // Null unless the struct is built with `gated`; the lambda then skips the wait.
    std::shared_ptr<Gate> gate;

    // `live` is copied into the lambda, so the set of live handles is fixed here. Later changes go
    // through `extra` or `session`.
    explicit LiveKick(std::set<std::string> live, bool gated = false) {
        if (gated)
            gate = std::make_shared<Gate>();
        adapter = std::make_shared<FakeAdapter>(
            Platform::kick, 60,
            [live, s = session, extra = extra, g = gate](const std::vector<Creator>& creators, TimePoint now,
                                                         std::stop_token) {
                // Waits before anything is answered, so a pass stays in flight until the test
                // opens the gate.
                if (g)
                    g->arriveAndWait();
                ObservationMap map;
                for (const auto& c : creators) {
                    Observation o = Observation::make(
                        live.count(c.handle) ? LiveState::live : LiveState::offline, now, 180);
                    // A scripted answer wins over the `live` set. Its times are stamped afresh on
                    // each fetch, so one entry can serve many passes without looking expired:
                    // checked at `now`, valid for 180 seconds.
                    if (auto it = extra->find(c.handle); it != extra->end()) {
                        o = it->second;
                        o.checkedAt = now;
                        o.expiresAt = addSeconds(now, 180);
                    }
                    // Makes up a session only for handles without a scripted answer, so a counter
                    // of 1 gives "s-1". A scripted live answer with no session keeps it missing.
                    if (o.state == LiveState::live && !o.sessionID && !extra->count(c.handle))
                        o.sessionID = "s-" + std::to_string(s->load());
                    map[c.id] = o;
                }
                return map;
            });
    }
};

// Call this after constructing the Harness, whose constructor clears the settings, and before
// start(), so that the model comes up with alerts already on.
void enableAlerts() {
    QSettings settings("Mossgate Applications", "Skyvane");
    settings.setValue("notificationsEnabled", true);
    settings.sync();
}

} // namespace

TEST(AppModelStartup, FirstLaunchStartsEmptyAndQuiet) {
    Harness h;
    AppModel& model = h.start();
    EXPECT_TRUE(model.snapshot().creators.empty());
    EXPECT_TRUE(model.message().isNull());
    EXPECT_EQ(model.snapshot().schemaVersion, 1);
    EXPECT_FALSE(model.whatnotExperiment());
    EXPECT_FALSE(model.notificationsEnabled());
    EXPECT_EQ(h.center->delegate != nullptr, true);
    // No state file is looked for until a turn has run; it is the loop that produces it.
    h.turn();
    EXPECT_TRUE(std::filesystem::exists(h.stateFile()));
    h.stop();
    // The fake center outlives the model, so the model has to withdraw its delegate pointer as it
    // goes, or the center would be left pointing at a destroyed object.
    EXPECT_EQ(h.center->delegate, nullptr);
}

TEST(AppModelStartup, SavedCreatorsShowAsCheckingWithTheirAvatar) {
    Harness h;
    Creator withAvatar = makeCreator(Platform::kick, "mira");
    withAvatar.avatarURL = "https://files.kick.com/mira.png";
    const Creator plain = makeCreator(Platform::twitch, "sam");
    h.save({withAvatar, plain});
    AppModel& model = h.start();

    ASSERT_EQ(model.snapshot().creators.size(), 2u);
    EXPECT_TRUE(model.message().isNull());
    // The timer has not been fired, so no pass has replaced the placeholder entries that start()
    // makes. They keep the saved order, which is why they can be paired by index.
    for (const auto& [entry, creator] : {std::pair{model.snapshot().creators[0], withAvatar},
                                         std::pair{model.snapshot().creators[1], plain}}) {
        EXPECT_EQ(entry.creator, creator);
        EXPECT_EQ(entry.observation.state, LiveState::unknown);
        EXPECT_EQ(entry.observation.message, "Checking live status\u2026");
        EXPECT_EQ(entry.observation.checkedAt, h.now());
        EXPECT_EQ(entry.observation.expiresAt, addSeconds(h.now(), 180));
        EXPECT_EQ(entry.observation.avatarURL, creator.avatarURL);
        // Nothing but the avatar is carried over from the saved creator; the fields that a check
        // would fill in stay unset.
        EXPECT_FALSE(entry.observation.displayName || entry.observation.streamURL ||
                     entry.observation.title || entry.observation.sessionID ||
                     entry.observation.noLiveShowDetected);
    }
}

TEST(AppModelStartup, UnreadableWatchlistIsPreservedAndTheModelRunsWithoutEngine) {
    Harness h;
    std::filesystem::create_directories(h.dir.path());
    std::ofstream(h.trackingFile()) << "{not json";
    // Kept to prove at the end that neither the turns nor the refused actions rewrote the damaged
    // file.
    const std::string before = bytesOf(h.trackingFile());
    AppModel& model = h.start();

    const QString prefix = "Could not read saved creators. Your file was preserved. ";
    ASSERT_TRUE(model.message().startsWith(prefix)) << model.message().toStdString();
    // Some reason has to follow the fixed prefix.
    EXPECT_GT(model.message().size(), prefix.size());
    EXPECT_TRUE(model.snapshot().creators.empty());

    // The loop goes on scheduling itself every 10 seconds even with no watchlist loaded.
    for (int i = 0; i < 3; ++i) {
        h.turn();
        EXPECT_EQ(h.timer->seconds(), 10);
    }
    // await() returns once the completion runs, so these calls also show that each action still
    // finishes when it can do nothing. A completion that was dropped would leave its caller
    // waiting.
    EXPECT_FALSE(h.add(Platform::kick, "mira"));
    h.await([&](auto done) { model.remove(Uuid::random(), done); });
    h.await([&](auto done) { model.refresh(true, done); });
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(bytesOf(h.trackingFile()), before);
    EXPECT_FALSE(std::filesystem::exists(h.stateFile()));
    EXPECT_TRUE(h.http->requests().empty());
}

// With a 60-second adapter, the turns fall at 0, 10 and 60 seconds. The first and last fetch; the
// middle one just rewrites the state file.
TEST(AppModelStartup, LoopBeatsEveryTenSecondsAndOffersOnlyDuePasses) {
    Harness h;
    LiveKick kick({});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    h.start();

    ASSERT_TRUE(h.timer->pending());
    EXPECT_EQ(h.timer->seconds(), 0); // the first turn runs at once
    h.turn();
    EXPECT_EQ(h.timer->seconds(), 10);
    EXPECT_EQ(kick.adapter->fetches(), 1);
    EXPECT_EQ(h.model().snapshot().creators.at(0).observation.state, LiveState::offline);

    h.advance(10);
    const auto beforeBeat = std::filesystem::last_write_time(h.stateFile());
    // Moves the file's time back an hour so that a rewrite shows up. The test's clock jumps 10
    // seconds but hardly any real time passes, and two writes that close could carry the same file
    // time.
    std::filesystem::last_write_time(h.stateFile(), beforeBeat - std::chrono::hours(1));
    h.turn();
    EXPECT_EQ(kick.adapter->fetches(), 1); // not due yet
    EXPECT_GT(std::filesystem::last_write_time(h.stateFile()), beforeBeat - std::chrono::hours(1));
    EXPECT_EQ(h.model().snapshot().generatedAt, h.now());

    // 10 + 50 makes exactly 60 seconds since the first fetch, which already counts as due.
    h.advance(50);
    h.turn();
    EXPECT_EQ(kick.adapter->fetches(), 2);
}

// The loop's turns, with and without a due pass: state.json is replaced once per turn.
TEST(AppModelStartup, EveryTurnReplacesStateJsonOnce) {
    Harness h;
    LiveKick kick({});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    // Set up before start(), so a write made while starting would count against the single one
    // allowed for the first turn.
    FileReplacements writes(h.stateFile());
    h.start();
    struct Step {
        double after; // seconds since the previous turn
        int fetches;  // in all, once the turn ended
    };
    // The turns fall at 0, 10, 20, 60, 70 and 120 seconds. With a 60-second interval, fetches
    // happen at 0, 60 and 120, giving totals of 1, 1, 1, 2, 2, 3.
    const Step steps[] = {{0, 1}, {10, 1}, {10, 1}, {40, 2}, {10, 2}, {50, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.fetches);
        h.advance(step.after);
        h.turn();
        EXPECT_EQ(kick.adapter->fetches(), step.fetches);
        // Checked on every step, so a turn with a due pass may not write once for the heartbeat
        // and again for the result.
        EXPECT_EQ(writes.take(), 1);
        EXPECT_EQ(decodeSnapshot(bytesOf(h.stateFile())).generatedAt, h.now());
        EXPECT_EQ(h.model().snapshot().generatedAt, h.now());
    }
}

TEST(AppModelStartup, FailedHeartbeatLineOutlivesACleanPassAndASecondRefreshReturnsAtOnce) {
    Harness h;
    LiveKick kick({}, true);
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();

    bool passDone = false;
    model.refresh(true, [&] { passDone = true; });
    // Waits until the fetch is inside the gate; before that, the checks below could run ahead of
    // the pass.
    ASSERT_TRUE(kick.gate->waitForArrivals(1));
    EXPECT_TRUE(model.refreshing());

    bool secondDone = false;
    model.refresh(true, [&] { secondDone = true; });
    // Checked without running the event loop, so the completion must have been called from within
    // refresh() itself.
    EXPECT_TRUE(secondDone); // at once, without a second pass

    h.block(h.stateFile());
    // Fires the timer directly because turn() also waits for running passes to end, and this one
    // is held at the gate.
    h.timer->fire(); // heartbeat fails; the offer is skipped while the pass runs
    ASSERT_TRUE(waitUntil([&] { return h.timer->pending(); }));
    ASSERT_TRUE(model.message().startsWith("Could not share status: ")) << model.message().toStdString();
    const QString line = model.message();

    // Unblocked before the gate opens, so the pass can write its result and ends clean. What
    // remains on screen is then the heartbeat's line alone.
    h.unblock(h.stateFile());
    kick.gate->open();
    ASSERT_TRUE(waitUntil([&] { return passDone; }));
    // One fetch in all: neither the second refresh nor the loop's offer started or queued another.
    EXPECT_EQ(kick.adapter->fetches(), 1);
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state, LiveState::offline);
    // A clean pass does not remove a sharing failure; that takes a good heartbeat.
    EXPECT_EQ(model.message(), line);
}

TEST(AppModelStartup, StorageErrorOfAPassIsShownThenClearedByTheNextCleanResult) {
    Harness h;
    LiveKick kick({});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();

    // Blocks the watchlist file, not state.json, so the failure comes from saving tracking and is
    // worded differently from a sharing failure.
    h.block(h.trackingFile());
    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_TRUE(model.message().startsWith("Could not save tracking")) << model.message().toStdString();
    EXPECT_EQ(model.snapshot().creators.at(0).observation.state,
              LiveState::offline); // published all the same

    h.unblock(h.trackingFile());
    // 61 seconds is past the adapter's 60, so the unforced refresh below has a due check and can
    // bring a clean result.
    h.advance(61);
    h.await([&](auto done) { model.refresh(false, done); });
    EXPECT_TRUE(model.message().isNull());

    // Dismissing when there is no message is harmless and leaves it null.
    model.dismissMessage();
    EXPECT_TRUE(model.message().isNull());
}

TEST(AppModelAlerts, OneNotificationPerLiveSession) {
    Harness h;
    enableAlerts();
    LiveKick kick({"mira"});
    // The empty time doesn't matter, as the adapter stamps the current one on each fetch.
    Observation rich = Observation::make(LiveState::live, {}, 180);
    rich.displayName = "Mira";
    rich.title = "Finals";
    rich.sessionID = "77";
    rich.streamURL = "https://kick.com/mira";
    (*kick.extra)["mira"] = rich;
    const Creator mira = makeCreator(Platform::kick, "mira");
    h.adapters = {kick.adapter};
    h.save({mira});
    AppModel& model = h.start();
    EXPECT_TRUE(model.notificationsEnabled());

    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_TRUE(waitUntil([&] { return h.center->added.size() == 1; }));
    // This refers into a vector that grows with the next alert, so it must not be used after the
    // second one arrives.
    const NotificationRequest& alert = h.center->added[0];
    // The identifier joins the creator's id and the session, here ending in "-77". A new session
    // therefore gives a new identifier for the same creator.
    EXPECT_EQ(alert.identifier, QString::fromStdString(mira.id.string()) + "-77");
    EXPECT_EQ(alert.content.title, "Mira is live");
    EXPECT_EQ(alert.content.body, "Finals");
    EXPECT_TRUE(alert.content.sound);
    EXPECT_EQ(alert.content.userInfo, (QVariantMap{{"url", "https://kick.com/mira"}, {"platform", "kick"}}));
    EXPECT_EQ(model.liveCount(), 1);

    h.advance(61);
    h.await([&](auto done) { model.refresh(false, done); });
    // Lets anything already posted to the event loop run, so an unwanted second alert would have a
    // chance to be recorded before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.center->added.size(), 1u); // same session

    (*kick.extra)["mira"].sessionID = "78";
    h.advance(61);
    // The creator has been live throughout; the changed session id alone, 77 to 78, is enough for
    // a second alert.
    h.await([&](auto done) { model.refresh(false, done); });
    ASSERT_TRUE(waitUntil([&] { return h.center->added.size() == 2; }));
    EXPECT_EQ(h.center->added[1].identifier, QString::fromStdString(mira.id.string()) + "-78");
}

// The answer carries no title, display name or stream link, so the alert falls back to the saved
// name, a line naming the platform, and the profile address.
TEST(AppModelAlerts, PlainAlertNamesTheCreatorAndPlatform) {
    Harness h;
    enableAlerts();
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60,
                                                answerAll(LiveState::live, [] { return std::string("9"); }));
    const Creator sam = makeCreator(Platform::twitch, "sam", "Sam K");
    h.adapters = {twitch};
    h.save({sam});
    AppModel& model = h.start();

    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_TRUE(waitUntil([&] { return h.center->added.size() == 1; }));
    const auto& alert = h.center->added[0];
    EXPECT_EQ(alert.identifier, QString::fromStdString(sam.id.string()) + "-9");
    EXPECT_EQ(alert.content.title, "Sam K is live");
    EXPECT_EQ(alert.content.body, "Watch on Twitch.");
    EXPECT_EQ(alert.content.userInfo.value("url").toString().toStdString(), sam.profileURL());
    EXPECT_EQ(alert.content.userInfo.value("platform"), "twitch");
}

// The session is first seen live while alerts are off. It keeps the id "s-1" in the second pass,
// so switching alerts on in between must not announce it late.
TEST(AppModelAlerts, AlertsOffPostNothingAndTurningThemOnLaterDoesNotCatchUp) {
    Harness h;
    LiveKick kick({"mira"});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();

    h.await([&](auto done) { model.refresh(true, done); });
    h.await([&](auto done) { model.setNotifications(true, done); });
    EXPECT_TRUE(model.notificationsEnabled());
    h.advance(61);
    h.await([&](auto done) { model.refresh(false, done); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.center->added.empty());
    // Being counted as live doesn't depend on an alert having been posted.
    EXPECT_EQ(model.liveCount(), 1);
}

TEST(AppModelAlerts, RefusedDeliveryIsReportedAndNotRetried) {
    Harness h;
    enableAlerts();
    h.center->failure = QString("The notification server is not running.");
    LiveKick kick({"mira"});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();

    h.await([&](auto done) { model.refresh(true, done); });
    // The fake reports its failure later, on the event loop, so the message may not be there yet
    // when the refresh completes.
    ASSERT_TRUE(waitUntil([&] { return !model.message().isNull(); }));
    EXPECT_EQ(model.message(),
              "A live notification could not be delivered: The notification server is not running.");
    h.advance(61);
    h.await([&](auto done) { model.refresh(false, done); });
    QCoreApplication::processEvents();
    // The refused request was recorded too, so one entry means that the second pass did not try
    // the same session again.
    EXPECT_EQ(h.center->added.size(), 1u);
}

TEST(AppModelState, ListPutsLiveFirstThenNamesAndCountsOnlyAlertedLive) {
    Harness h;
    LiveKick kick({"bob", "alice", "zed"});
    Creator zed = makeCreator(Platform::kick, "zed");
    // Muting one of three live creators separates the two rules: zed is still listed among the
    // live ones, but drops out of the count.
    zed.notifications = false;
    const std::vector<Creator> saved = {
        makeCreator(Platform::kick, "sam1", "Sam"), makeCreator(Platform::kick, "bob"), zed,
        makeCreator(Platform::kick, "sam2", "Sam"), makeCreator(Platform::kick, "alice", "Alice")};
    h.adapters = {kick.adapter};
    h.save(saved);
    AppModel& model = h.start();
    h.await([&](auto done) { model.refresh(true, done); });

    std::vector<std::string> order;
    for (const auto& e : model.sortedCreators())
        order.push_back(e.creator.handle);
    // alice, bob and zed are live and sort by name; the two offline Sams follow. They share a name
    // and come out in saved order, which is also the order of their handles.
    EXPECT_EQ(order, (std::vector<std::string>{"alice", "bob", "zed", "sam1", "sam2"}));
    EXPECT_EQ(model.liveCount(), 2); // zed is muted
}

TEST(AppModelStartup, UnreadableWatchlistIsExplainedByEveryActionUntilCheckAgainLoadsIt) {
    Harness h;
    std::filesystem::create_directories(h.dir.path());
    std::ofstream(h.trackingFile()) << "{not json";
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    h.adapters = {kick};
    AppModel& model = h.start();
    // A copy, since the later checks compare against this first wording after the model has
    // changed its own.
    const QString why = model.loadProblem();
    ASSERT_TRUE(why.startsWith("Could not read saved creators. Your file was preserved. "))
        << why.toStdString();

    const Creator mira = makeCreator(Platform::kick, "mira");
    // Built by hand because the snapshot is empty while the watchlist can't be read, so there is
    // no row to take from the model.
    const CreatorSnapshot row{mira, Observation::make(LiveState::offline, h.now(), 180)};
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"add", [&] { EXPECT_FALSE(h.add(Platform::kick, "mira")); }},
        {"remove", [&] { h.await([&](auto done) { model.remove(mira.id, done); }); }},
        {"mute", [&] { h.await([&](auto done) { model.toggleNotifications(row, done); }); }},
        {"refresh", [&] { h.await([&](auto done) { model.refresh(true, done); }); }},
    };
    for (const auto& [what, action] : actions) {
        // Clears the line first, so the message found afterwards must come from this action and
        // not from the one before.
        model.dismissMessage();
        action();
        EXPECT_EQ(model.message(), why) << what;
        EXPECT_EQ(model.loadProblem(), why) << what; // the popover keeps showing it
    }
    model.dismissMessage();
    h.turn();
    EXPECT_TRUE(model.message().isNull()); // the loop does not repeat it

    // Still broken: the reason says it was tried again, and when.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int changed = 0;
        const auto counting = QObject::connect(&model, &AppModel::loadProblemChanged, [&] { ++changed; });
        // Moves the clock a whole minute so that the time shown in the text changes between
        // attempts.
        h.advance(60);
        h.await([&](auto done) { model.checkAgain(done); });
        // The slot writes to `changed`, which belongs to this round of the loop. Left connected,
        // it would write to a dead variable on the next change.
        QObject::disconnect(counting);
        // Built from the first reason, so a second retry must replace the earlier "Still
        // unreadable" part and not stack another in front.
        const QString again = QStringLiteral("Still unreadable at %1: ").arg(shortLocalTime(h.now())) + why;
        EXPECT_EQ(model.loadProblem(), again) << attempt;
        EXPECT_EQ(model.message(), again) << attempt;
        EXPECT_EQ(changed, 1) << "a retry a minute later must read differently";
        EXPECT_EQ(bytesOf(h.trackingFile()), "{not json");
    }

    h.save({mira}); // the user mended the file
    int announced = 0;
    QObject::connect(&model, &AppModel::loadProblemChanged, [&] { ++announced; });
    h.await([&](auto done) { model.checkAgain(done); });
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(model.loadProblem().isNull());
    EXPECT_TRUE(model.message().isNull());
    ASSERT_EQ(model.snapshot().creators.size(), 1u);
    EXPECT_EQ(model.snapshot().creators[0].observation.state, LiveState::offline); // checked at once
    // checkAgain() completes after the first check has run, not just after loading, so no loop
    // turn is needed to get a real state.
    EXPECT_EQ(kick->fetches(), 1);
    // A removal that reaches the file shows that the model is fully working again, not just
    // showing the loaded list.
    h.await([&](auto done) { model.remove(mira.id, done); });
    EXPECT_TRUE(h.savedCreators().empty());
}

TEST(AppModelStartup, ASharingFailureLineClearsWithTheNextGoodHeartbeatOnly) {
    Harness h;
    LiveKick kick({}, true); // a pass stays in flight, so the turns below only beat
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "mira")});
    AppModel& model = h.start();
    bool passDone = false;
    model.refresh(true, [&] { passDone = true; });
    ASSERT_TRUE(kick.gate->waitForArrivals(1));
    // Stands in for turn(), which would wait for the held pass. The ASSERT inside leaves just this
    // lambda when it fails; the test itself carries on.
    auto beat = [&] {
        h.timer->fire();
        ASSERT_TRUE(waitUntil([&] { return h.timer->pending(); }));
    };

    h.block(h.stateFile());
    beat();
    ASSERT_TRUE(model.message().startsWith("Could not share status: ")) << model.message().toStdString();
    h.unblock(h.stateFile());
    beat();
    EXPECT_TRUE(model.message().isNull());

    // A line that replaced it is not the heartbeat's to clear.
    h.block(h.stateFile());
    beat();
    h.opener->failure = "No program to open links was found.";
    // The opener reports its failure later, so the next line waits for the text to replace the
    // heartbeat's.
    model.open({makeCreator(Platform::kick, "sam"), Observation::make(LiveState::live, h.now(), 180)});
    ASSERT_TRUE(waitUntil([&] { return model.message().startsWith("Could not open"); }));
    h.unblock(h.stateFile());
    beat();
    EXPECT_EQ(model.message(), "Could not open your browser: No program to open links was found.");
    // Lets the held pass finish before the test ends; its completion writes to the local
    // `passDone`.
    kick.gate->open();
    ASSERT_TRUE(waitUntil([&] { return passDone; }));
}

TEST(AppModelState, ListSortsNamesWithoutRegardToCase) {
    Harness h;
    h.adapters = {std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline))};
    std::vector<Creator> saved;
    // Mixed case on purpose: a plain byte comparison would put "Carl" and "Dave" ahead of "alice"
    // and "bob". No pass is run, so nobody is live and names alone decide the order.
    for (const char* name : {"bob", "Dave", "alice", "Carl"})
        saved.push_back(makeCreator(Platform::kick, asciiLower(name), name));
    h.save(saved);
    AppModel& model = h.start();
    std::vector<std::string> order;
    for (const auto& e : model.sortedCreators())
        order.push_back(e.creator.name);
    EXPECT_EQ(order, (std::vector<std::string>{"alice", "bob", "Carl", "Dave"}));
}

TEST(AppModelState, ARemovalInProgressIsNotCountedLive) {
    Harness h;
    LiveKick kick({"mira", "sam"});
    const Creator mira = makeCreator(Platform::kick, "mira"), sam = makeCreator(Platform::kick, "sam");
    h.adapters = {kick.adapter};
    h.save({mira, sam});
    AppModel& model = h.start();
    h.await([&](auto done) { model.refresh(true, done); });
    ASSERT_EQ(model.liveCount(), 2);
    bool removed = false;
    model.remove(mira.id, [&] { removed = true; });
    // Read before the event loop runs again, so the count must drop inside the call to remove(),
    // whenever the removal itself completes.
    EXPECT_EQ(model.liveCount(), 1); // at once, while the removal runs
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    EXPECT_EQ(model.liveCount(), 1);
}

TEST(AppModelState, TurnsThatChangeOnlyTheTimeHandTheViewsNothing) {
    Harness h;
    LiveKick kick({"ann"});
    h.adapters = {kick.adapter};
    h.save({makeCreator(Platform::kick, "ann"), makeCreator(Platform::kick, "bea")});
    AppModel& model = h.start();
    h.turn(); // the first pass
    int announced = 0;
    // Connected after the first pass, so the change from "checking" to real states is not counted.
    QObject::connect(&model, &AppModel::snapshotChanged, [&] { ++announced; });

    for (int i = 0; i < 5; ++i) { // heartbeats, and refresh offers with nothing due
        h.advance(10);
        h.turn();
        EXPECT_EQ(model.snapshot().generatedAt, h.now()); // the time still moves on
    }
    // Still 50 seconds after the first pass, so this asks for a check that isn't due and must stay
    // silent as well.
    h.await([&](auto done) { model.refresh(false, done); });
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(model.liveCount(), 1);

    // Brings the total to 60 seconds. The states stay the same, yet the new check times count as a
    // change, announced once for the whole pass and not once per creator.
    h.advance(10); // a due pass: every entry's check time changes
    h.turn();
    EXPECT_EQ(kick.adapter->fetches(), 2);
    EXPECT_EQ(announced, 1);
}

// The adapters the model builds for itself: each platform's check reads its own stored credential
// and comes round again at its own interval, not a second earlier.
TEST(AppModelAdapters, EachPlatformIsCheckedWithItsOwnCredentialAtItsOwnInterval) {
    using Sent = std::string (*)(const HTTPRequest&);
    // These lambdas capture nothing, so they convert to the plain function pointer that the table
    // stores.
    const Sent bearer = [](const HTTPRequest& r) { return headerOf(r, "Authorization"); };
    // Finds the key among the query parameters of the address; an empty string means it was not
    // sent.
    const Sent key = [](const HTTPRequest& r) {
        for (const auto& [name, value] : queryOf(r.url))
            if (name == "key")
                return value;
        return std::string();
    };
    // Rows with an empty account and endpoint expect no request at all, so their `sent` can be
    // null.
    const struct {
        Platform platform;
        std::string handle;
        double interval;
        std::string account; // "" when nothing is stored
        std::string endpoint;
        std::string body;
        Sent sent;
        std::string expected;
    } rows[] = {
        {Platform::whatnot, "seller", 120, "", "", "", nullptr, ""},
        {Platform::poshmark, "closet", 3600, "", "", "", nullptr, ""},
        {Platform::tiktok, "dancer", 120, "", "", "", nullptr, ""},
        {Platform::facebook, "1234", 60, "facebook.1234", "https://graph.facebook.com/v26.0/1234/live_videos",
         R"({"data":[]})", bearer, "Bearer secret-1"},
        {Platform::youtube, "UCabcdefghijklmnopqrstuv", 1800, "youtube",
         "https://www.googleapis.com/youtube/v3/search", R"({"items":[]})", key, "secret-1"},
        {Platform::kick, "mira", 60, "kick", "https://api.kick.com/public/v1/channels",
         R"({"data":[{"broadcaster_user_id":7,"slug":"mira","stream":{"is_live":false}}]})", bearer,
         "Bearer secret-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.platform)));
        // A fresh harness per row, so stored credentials, recorded requests and the clock don't
        // carry over from one platform to the next.
        Harness h;
        if (!row.account.empty())
            h.secrets->write(kService, row.account, "secret-1");
        // Queues two replies, one for each turn that is due; the turn in between must not use one.
        for (int i = 0; i < 2 && !row.endpoint.empty(); ++i)
            h.http->reply(row.endpoint, 200, row.body);
        h.save({makeCreator(row.platform, row.handle)});
        AppModel& model = h.start();
        // Reads the snapshot afresh at each call, since a turn may replace it.
        const auto checkedAt = [&] { return model.snapshot().creators.at(0).observation.checkedAt; };

        h.turn();
        const TimePoint first = h.now();
        EXPECT_EQ(checkedAt(), first);
        EXPECT_NE(model.snapshot().creators.at(0).observation.state, LiveState::error);
        // Stops one second short, then adds it: for Kick, no check at 59 seconds and one at 60.
        h.advance(row.interval - 1);
        h.turn();
        EXPECT_EQ(checkedAt(), first); // not due yet
        h.advance(1);
        h.turn();
        EXPECT_EQ(checkedAt(), h.now());

        const auto requests = h.http->requests();
        // Has to be an ASSERT: an unexpected request in a row with no endpoint would otherwise
        // reach the loop below and call a null `sent`.
        ASSERT_EQ(requests.size(), row.endpoint.empty() ? 0u : 2u);
        for (const auto& request : requests)
            EXPECT_EQ(row.sent(request), row.expected);
    }
}
