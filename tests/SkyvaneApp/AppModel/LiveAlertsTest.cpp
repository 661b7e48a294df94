/*
 * Checks which live alerts are posted, what they contain and what happens to them while a creator
 * is being removed. LiveAlerts::due posts through a recording center that answers at once, so each
 * test can read the posted requests and failure lines right after the call. An alert due during a
 * removal is held until removalEnded tells whether to post or drop it.
 */
#include "SkyvaneApp/AppModel/LiveAlerts.h"

#include <gtest/gtest.h>

using namespace skyvane;

namespace {

// Keeps every request; answers each at once with `failure` (absent: delivered).
class RecordingCenter : public NotificationCenter {
public:
    std::vector<NotificationRequest> added;
    std::optional<QString> failure;

    void setDelegate(NotificationCenterDelegate*) override {}
    void requestAuthorization(AuthorizationHandler handler) override { handler({}); }
    // The completion runs inside add, so a failure has already been reported when due returns.
    void add(const NotificationRequest& request, CompletionHandler completion) override {
        added.push_back(request);
        completion(failure);
    }
};

const Uuid kMira = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const Uuid kSam = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// The name is left empty and the session is optional, so tests can see what an alert falls back
// to.
CreatorSnapshot liveEntry(const Uuid& id, Platform platform, const std::string& handle,
                          std::optional<std::string> session = std::nullopt) {
    CreatorSnapshot entry{Creator::create(id, platform, handle, "", true),
                          Observation::make(LiveState::live, fromEpochSeconds(1'800'000'000), 180)};
    entry.observation.sessionID = std::move(session);
    return entry;
}

std::vector<QString> identifiers(const RecordingCenter& center) {
    std::vector<QString> out;
    for (const auto& r : center.added)
        out.push_back(r.identifier);
    return out;
}

// Gives each test a new center and a new LiveAlerts, so identifiers already alerted in one test do
// not silence another.
class LiveAlertsTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingCenter> center = std::make_shared<RecordingCenter>();
    std::vector<QString> failures;
    // Declared last because its initializer uses center and its callback writes to failures; both
    // must exist before it and outlive it.
    LiveAlerts alerts{center, [this](const QString& line) { failures.push_back(line); }};
};

} // namespace

TEST(LiveAlertsRequest, ShowsWhoIsLiveWhatTheyStreamAndWhereToWatch) {
    CreatorSnapshot named = liveEntry(kMira, Platform::kick, "mira", "s42");
    named.observation.displayName = "Mira";
    named.observation.title = "Finals";
    named.observation.streamURL = "https://kick.com/mira/live";
    // With no display name, title, session or stream link, the request falls back to the handle, a
    // line naming the platform, the suffix "live" and the profile link.
    const CreatorSnapshot bare = liveEntry(kSam, Platform::twitch, "sam");

    const struct {
        const char* what;
        CreatorSnapshot entry;
        QString identifier, title, body, url, platform;
    } cases[] = {
        {"display name, title, session and stream link", named, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-s42",
         "Mira is live", "Finals", "https://kick.com/mira/live", "kick"},
        {"none of them", bare, "11111111-2222-4333-8444-555555555555-live", "sam is live", "Watch on Twitch.",
         QString::fromStdString(bare.creator.profileURL()), "twitch"},
    };
    for (const auto& c : cases) {
        // The request is built without a center, so the content is checked apart from the rules on
        // posting. The ID is parsed from lower case but appears in upper case in the identifier.
        const NotificationRequest r = LiveAlerts::request(c.entry);
        EXPECT_EQ(r.identifier, c.identifier) << c.what;
        EXPECT_EQ(r.content.title, c.title) << c.what;
        EXPECT_EQ(r.content.body, c.body) << c.what;
        EXPECT_TRUE(r.content.sound) << c.what;
        // Exactly two keys, url and platform; a further one would fail here.
        EXPECT_EQ(r.content.userInfo.size(), 2) << c.what;
        EXPECT_EQ(r.content.userInfo.value("url").toString(), c.url) << c.what;
        EXPECT_EQ(r.content.userInfo.value("platform").toString(), c.platform) << c.what;
    }
}

TEST_F(LiveAlertsTest, OneAlertPerSessionOfACreator) {
    alerts.due(liveEntry(kMira, Platform::kick, "mira", "s1"), false);
    alerts.due(liveEntry(kMira, Platform::kick, "mira", "s1"), false); // the same session seen again
    alerts.due(liveEntry(kMira, Platform::kick, "mira", "s2"), false);
    alerts.due(liveEntry(kSam, Platform::kick, "sam"), false);
    alerts.due(liveEntry(kSam, Platform::kick, "sam"), false); // no session ID: one identifier
    // Five calls give three alerts: s1 once, s2 once, and one for the creator without a session.
    EXPECT_EQ(identifiers(*center), (std::vector<QString>{"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-s1",
                                                          "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D-s2",
                                                          "11111111-2222-4333-8444-555555555555-live"}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(LiveAlertsTest, AnAlertDueDuringARemovalWaitsForItsOutcome) {
    const struct {
        const char* what;
        bool removed, alertsOn;
        size_t posted;
    } cases[] = {
        {"removal saved", true, true, 0},
        {"removal failed, alerts on", false, true, 2},
        {"removal failed, alerts turned off meanwhile", false, false, 0},
    };
    for (const auto& c : cases) {
        // These locals hide the fixture's members, so each case starts with nothing posted and
        // nothing held.
        auto center = std::make_shared<RecordingCenter>();
        LiveAlerts alerts(center, {});
        // The last argument says whether a removal of this creator is under way. Two sessions are
        // held, which is why a failed removal posts 2.
        alerts.due(liveEntry(kMira, Platform::kick, "mira", "s1"), true);
        alerts.due(liveEntry(kMira, Platform::kick, "mira", "s2"), true);
        alerts.due(liveEntry(kSam, Platform::kick, "sam", "s1"), false); // another creator is not held
        // Only Sam's alert is out so far.
        EXPECT_EQ(center->added.size(), 1u) << c.what;
        alerts.removalEnded(kMira, c.removed, c.alertsOn);
        EXPECT_EQ(center->added.size(), 1 + c.posted) << c.what;
        // A second end with alerts on must post nothing, which shows that the first one emptied
        // the held alerts, even those dropped because alerts were off.
        alerts.removalEnded(kMira, false, true); // nothing waits any longer
        EXPECT_EQ(center->added.size(), 1 + c.posted) << c.what;
        // A removed creator is never alerted again in this run, whatever its adapter still reports.
        alerts.due(liveEntry(kMira, Platform::kick, "mira", "s3"), false);
        // Session s3 is new, so only the removal can stop it. The totals are 1 for a saved
        // removal, 1 + 2 + 1 = 4 for a failed one, and 1 + 0 + 1 = 2 with alerts turned off.
        EXPECT_EQ(center->added.size(), 1 + c.posted + (c.removed ? 0 : 1)) << c.what;
    }
}

TEST_F(LiveAlertsTest, ARefusedAlertIsReportedAndNotRetried) {
    center->failure = QStringLiteral("Alerts are off.");
    alerts.due(liveEntry(kMira, Platform::kick, "mira", "s1"), false);
    // The session stays marked as alerted although the center refused it, so this call adds
    // neither a request nor a second failure line.
    alerts.due(liveEntry(kMira, Platform::kick, "mira", "s1"), false);
    EXPECT_EQ(center->added.size(), 1u);
    EXPECT_EQ(failures, std::vector<QString>{"A live notification could not be delivered: Alerts are off."});
}
