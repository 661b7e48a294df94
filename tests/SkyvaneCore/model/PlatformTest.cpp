/*
 * Pins the fixed tables behind platforms and live states: raw values, labels, check intervals,
 * credential names, link hosts and watch limits. Raw values are tested in both directions, from
 * enum to text and back, and parsing is exact, so a change of case or a trailing space gives no
 * value.
 */
#include "SkyvaneCore/model/Platform.h"

#include "SkyvaneCore/model/LiveState.h"

#include <gtest/gtest.h>

using namespace skyvane;

TEST(Platform, RawValuesRoundTripAndNothingElseParses) {
    for (Platform p : kAllPlatforms)
        EXPECT_EQ(platformFromRawValue(rawValue(p)), p);
    // Pins the ends of kAllPlatforms, so moving another platform to the front or back fails here.
    EXPECT_EQ(rawValue(kAllPlatforms.front()), "whatnot");
    EXPECT_EQ(rawValue(kAllPlatforms.back()), "kick");
    for (const char* bad : {"Twitch", "TWITCH", "", "twitch ", "x"})
        EXPECT_FALSE(platformFromRawValue(bad)) << bad;
    EXPECT_EQ(platformName(Platform::tiktok), "TikTok");
    EXPECT_EQ(supportNote(Platform::poshmark), "Live alerts are not available yet.");
}

// The rules each platform's row gives: a wrong cell changes a user's cadence, where a token is
// looked up, which links open, or how many channels fit.
TEST(Platform, EachRowGivesItsCadenceCredentialOtherHostAndLimit) {
    constexpr auto kNone = WatchLimit::kNone;
    const struct {
        Platform platform;
        double interval;
        // Facebook is the one row where the handle is part of the name: "1234" gives
        // "facebook.1234", while the others ignore it.
        const char* account; // for the handle "1234"
        const char* otherHost;
        std::size_t most;
    } rows[] = {
        {Platform::whatnot, 120, "whatnot", "", kNone}, {Platform::poshmark, 3600, "poshmark", "", kNone},
        {Platform::tiktok, 120, "tiktok", "", kNone},   {Platform::facebook, 60, "facebook.1234", "", kNone},
        {Platform::twitch, 60, "twitch", "", kNone},    {Platform::youtube, 1800, "youtube", "youtu.be", 2},
        {Platform::kick, 60, "kick", "", kNone},
    };
    // A platform added to kAllPlatforms without a row here stops the test before the loop.
    ASSERT_EQ(std::size(rows), kAllPlatforms.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.platform)));
        EXPECT_EQ(checkInterval(row.platform), row.interval);
        EXPECT_EQ(credentialAccount(row.platform, "1234"), row.account);
        EXPECT_EQ(otherLinkHost(row.platform), row.otherHost);
        EXPECT_EQ(watchLimit(row.platform).most, row.most);
    }
}

TEST(LiveState, LabelsAndRawValues) {
    EXPECT_EQ(label(LiveState::live), "LIVE");
    EXPECT_EQ(label(LiveState::unknown), "Checking status");
    EXPECT_EQ(label(LiveState::notConnected), "Connect account");
    EXPECT_EQ(label(LiveState::unsupported), "Profile only");
    EXPECT_EQ(label(LiveState::error), "Status unavailable");
    EXPECT_EQ(liveStateFromRawValue("notConnected"), LiveState::notConnected);
    // The capital C matters: a state's raw value is matched exactly, as a platform's is.
    EXPECT_FALSE(liveStateFromRawValue("notconnected"));
}
