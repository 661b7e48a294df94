/*
 * Checks the decisions behind a key without drawing one: what its face says, which link a press
 * opens and which creators the inspector offers. snapshotAt() gives Ann, who is live, and Bob, who
 * is offline, both checked at kNow whatever time the snapshot itself carries. The age of the
 * snapshot and the age of a creator's result can so be varied separately, and tables of cases
 * compare the results.
 */
#include "SkyvaneDeck/KeyFace.h"

#include "tests/SkyvaneDeck/DeckTestSupport.h"

#include <gtest/gtest.h>

namespace skyvane {
namespace {

const std::string kAnn = "0A1B2C3D-0000-4000-8000-000000000001";
const std::string kBob = "0A1B2C3D-0000-4000-8000-000000000002";
// A fixed time keeps every age in the tables exact, whatever the clock says during the run.
const TimePoint kNow = fromEpochSeconds(1'800'000'000);

Snapshot snapshotAt(TimePoint generatedAt) {
    Snapshot s;
    s.generatedAt = generatedAt;
    s.creators.push_back(test::entry(kAnn, Platform::twitch, "ann", "Ann", LiveState::live, kNow));
    // Ann's observed name differs from her own name "Ann", which shows which of the two a function
    // uses. Bob has neither an observed name nor a picture, so his face falls back to "Bob" and no
    // picture.
    s.creators.back().observation.displayName = "Ann Live";
    s.creators.back().observation.avatarURL = "https://cdn.example/ann.png";
    s.creators.push_back(test::entry(kBob, Platform::kick, "bob", "Bob", LiveState::offline, kNow));
    return s;
}

TEST(KeyFaceTest, FaceFollowsStateFreshnessAndChoice) {
    struct Case {
        const char* what;
        std::optional<Snapshot> snapshot;
        std::string id;
        TimePoint at;
        KeyFace face;
    };
    // The face for when there is no creator to show and no fresh state to explain why.
    const KeyFace house{"Skyvane", "Mossgate", "OPEN APP", false, std::nullopt};
    const KeyFace annLive{"Ann Live", "Twitch", "LIVE", true, "https://cdn.example/ann.png"};
    // A snapshot is fresh at 89 seconds old and stale at 90, and one 120 seconds ahead of the
    // clock is treated as stale too; a stale one keeps the creator's name and picture but asks for
    // the app. In the last case the snapshot is 1 second old and so fresh, yet Ann's result,
    // checked at kNow with a lifetime of 300 seconds, is 301 seconds old and no longer counts as
    // live.
    const Case cases[] = {
        {"no state", std::nullopt, kAnn, kNow, house},
        {"stale, creator in it",
         snapshotAt(addSeconds(kNow, -90)),
         kAnn,
         kNow,
         {"Ann Live", "Twitch", "OPEN APP", false, "https://cdn.example/ann.png"}},
        {"stale, creator not in it", snapshotAt(addSeconds(kNow, -200)), kBob + "X", kNow, house},
        {"from the future",
         snapshotAt(addSeconds(kNow, 120)),
         kAnn,
         kNow,
         {"Ann Live", "Twitch", "OPEN APP", false, "https://cdn.example/ann.png"}},
        {"fresh, none chosen",
         snapshotAt(kNow),
         "",
         kNow,
         {"Skyvane", "Mossgate", "CHOOSE", false, std::nullopt}},
        {"fresh, removed",
         snapshotAt(kNow),
         "0A1B2C3D-0000-4000-8000-0000000000FF",
         kNow,
         {"Skyvane", "Mossgate", "REMOVED", false, std::nullopt}},
        {"lower-case id matches nothing",
         snapshotAt(kNow),
         "0a1b2c3d-0000-4000-8000-000000000001",
         kNow,
         {"Skyvane", "Mossgate", "REMOVED", false, std::nullopt}},
        {"fresh, live 89 s old", snapshotAt(addSeconds(kNow, -89)), kAnn, kNow, annLive},
        {"fresh, offline", snapshotAt(kNow), kBob, kNow, {"Bob", "Kick", "OFFLINE", false, std::nullopt}},
        {"live result expired",
         snapshotAt(addSeconds(kNow, 300)),
         kAnn,
         addSeconds(kNow, 301),
         {"Ann Live", "Twitch", "CHECKING STATUS", false, "https://cdn.example/ann.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyFace face = describeKey(c.snapshot, c.id, c.at);
        EXPECT_EQ(face.name, c.face.name);
        EXPECT_EQ(face.platform, c.face.platform);
        EXPECT_EQ(face.label, c.face.label);
        EXPECT_EQ(face.live, c.face.live);
        EXPECT_EQ(face.avatarURL, c.face.avatarURL);
    }
}

TEST(KeyFaceTest, LabelsOfEveryStateAreUpperCase) {
    const std::pair<LiveState, const char*> cases[] = {
        {LiveState::unknown, "CHECKING STATUS"},
        {LiveState::notConnected, "CONNECT ACCOUNT"},
        {LiveState::unsupported, "PROFILE ONLY"},
        {LiveState::error, "STATUS UNAVAILABLE"},
    };
    // Snapshot and result are both of this moment, so the state alone decides the label. Live and
    // offline are covered by the table above.
    for (const auto& [state, label] : cases) {
        Snapshot s;
        s.generatedAt = kNow;
        s.creators.push_back(test::entry(kAnn, Platform::twitch, "ann", "Ann", state, kNow));
        EXPECT_EQ(describeKey(s, kAnn, kNow).label, label);
    }
}

TEST(KeyFaceTest, KeyPressLinkIsTheSafeStreamLinkOrTheProfileExactlyAsGiven) {
    struct Case {
        Platform platform;
        std::string handle;
        std::optional<std::string> stream;
        std::optional<std::string> link;
    };
    // An accepted stream link comes back letter for letter, with its capitals and escapes. One
    // with a foreign host or plain http gives no link at all. The profile link is used when there
    // is no stream link; for the two Kick handles here that is the site's front page.
    const Case cases[] = {
        {Platform::twitch, "ann", "https://www.twitch.tv/Ann?Ref=%2Fdeck",
         "https://www.twitch.tv/Ann?Ref=%2Fdeck"},
        {Platform::twitch, "ann", std::nullopt, "https://www.twitch.tv/ann"},
        {Platform::twitch, "ann", "https://evil.example/ann", std::nullopt}, // no fallback to the profile
        {Platform::twitch, "ann", "http://www.twitch.tv/ann", std::nullopt},
        {Platform::kick, "bob", std::nullopt, "https://kick.com/"},
        {Platform::kick, "12345", std::nullopt, "https://kick.com/"},
        {Platform::youtube, "UCabcdefghijklmnopqrstuv", std::nullopt,
         "https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv"},
        {Platform::whatnot, "seller", "https://www.whatnot.com/live/ABC", "https://www.whatnot.com/live/ABC"},
    };
    for (const Case& c : cases) {
        CreatorSnapshot e = test::entry(kAnn, c.platform, c.handle, "N", LiveState::live, kNow);
        e.observation.streamURL = c.stream;
        EXPECT_EQ(keyPressLink(e), c.link) << c.handle;
    }
}

// The list shows "Ann", the creator's own name, where the key shows the observed "Ann Live". Ids
// come in upper case, the form in which describeKey finds them. Without a snapshot the list is
// empty.
TEST(KeyFaceTest, InspectorListUsesTheCreatorsOwnNameAndPlatform) {
    const auto list = inspectorCreators(snapshotAt(kNow));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, kAnn);
    EXPECT_EQ(list[0].name, "Ann \u00B7 Twitch");
    EXPECT_EQ(list[1].name, "Bob \u00B7 Kick");
    EXPECT_TRUE(inspectorCreators(std::nullopt).empty());
}

} // namespace
} // namespace skyvane
