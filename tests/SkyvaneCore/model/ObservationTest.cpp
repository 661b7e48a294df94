/*
 * Checks how an observation ages: make() turns a check time and a number of seconds into an expiry
 * time, and effective() returns the observation as it should be read at a later moment. Live and
 * offline results fall back to unknown once that time has passed, while the other states stay as
 * they are. The last test checks the adapter for platforms without live checks, whose answers are
 * observations of the unsupported kind and therefore keep their state a day later.
 */
#include "SkyvaneCore/model/Observation.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/engine/UnsupportedAdapter.h"

#include <gtest/gtest.h>

using namespace skyvane;

namespace {
// Dereferences without a check, so the text must be a date that parseIsoDate accepts.
TimePoint at(const char* iso) {
    return *parseIsoDate(iso);
}
} // namespace

TEST(Observation, LiveAndOfflineResultsExpireStrictlyAfterExpiresAt) {
    for (LiveState s : {LiveState::live, LiveState::offline}) {
        Observation o = Observation::make(s, at("2026-01-01T11:57:00Z"), 180);
        o.streamURL = "https://www.twitch.tv/x";
        o.sessionID = "s1";
        EXPECT_EQ(o.expiresAt, at("2026-01-01T12:00:00Z"));
        // The expiry second itself still counts as valid: 11:57:00 plus 180 s is 12:00:00, and the
        // change shows at 12:00:01.
        EXPECT_EQ(o.effective(at("2026-01-01T12:00:00Z")), o);
        const Observation aged = o.effective(at("2026-01-01T12:00:01Z"));
        EXPECT_EQ(aged.state, LiveState::unknown);
        EXPECT_EQ(aged.message, "Last check expired. Waiting for a fresh result.");
        // Ageing replaces the state and the message but keeps the link, session and check time.
        EXPECT_EQ(aged.streamURL, o.streamURL);
        EXPECT_EQ(aged.sessionID, o.sessionID);
        EXPECT_EQ(aged.checkedAt, o.checkedAt);
    }
}

TEST(Observation, OtherStatesNeverAgeButTheNoShowFlagDoes) {
    for (LiveState s :
         {LiveState::unknown, LiveState::notConnected, LiveState::unsupported, LiveState::error}) {
        const Observation o = Observation::make(s, at("2026-01-01T12:00:00Z"), 180);
        EXPECT_EQ(o.effective(at("2026-01-02T12:00:00Z")), o);
    }
    // Valid for 60 s, so it expires at 12:01:00 and is read one second later below.
    Observation flagged = Observation::make(LiveState::unknown, at("2026-01-01T12:00:00Z"), 60);
    flagged.noLiveShowDetected = true;
    EXPECT_EQ(flagged.statusLabel(), "No live show detected");
    const Observation aged = flagged.effective(at("2026-01-01T12:01:01Z"));
    EXPECT_FALSE(aged.noLiveShowDetected);
    EXPECT_EQ(aged.statusLabel(), "Checking status");
}

TEST(UnsupportedAdapter, AnswersEveryCreatorWithItsProfileAndNote) {
    const UnsupportedAdapter adapter(Platform::poshmark);
    EXPECT_EQ(adapter.interval(), 3600);
    const auto a = Creator::create(Uuid::random(), Platform::poshmark, "one", "", true);
    const auto b = Creator::create(Uuid::random(), Platform::poshmark, "two", "", true);
    const TimePoint now = at("2026-01-01T12:00:00Z");
    // The result is keyed by creator id, so two creators on one platform must give two entries.
    const auto result = adapter.fetch({a, b}, now, {});
    ASSERT_EQ(result.size(), 2u);
    const Observation& o = result.at(b.id);
    EXPECT_EQ(o.state, LiveState::unsupported);
    EXPECT_EQ(o.streamURL, "https://poshmark.com/closet/two");
    EXPECT_EQ(o.message, "Live alerts are not available yet.");
    EXPECT_EQ(o.expiresAt, addSeconds(now, 180));
    EXPECT_EQ(o.effective(addSeconds(now, 86400)).state, LiveState::unsupported);
}
