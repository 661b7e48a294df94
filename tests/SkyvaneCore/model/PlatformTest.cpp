#include "SkyvaneCore/model/Platform.h"

#include "SkyvaneCore/model/LiveState.h"

#include <gtest/gtest.h>

using namespace skyvane;

TEST(Platform, RawValuesRoundTripAndNothingElseParses) {
    for (Platform p : kAllPlatforms)
        EXPECT_EQ(platformFromRawValue(rawValue(p)), p);
    EXPECT_EQ(rawValue(kAllPlatforms.front()), "whatnot");
    EXPECT_EQ(rawValue(kAllPlatforms.back()), "kick");
    for (const char* bad : {"Twitch", "TWITCH", "", "twitch ", "x"})
        EXPECT_FALSE(platformFromRawValue(bad)) << bad;
    EXPECT_EQ(platformName(Platform::tiktok), "TikTok");
    EXPECT_EQ(supportNote(Platform::poshmark), "Live alerts are not available yet.");
}

TEST(LiveState, LabelsAndRawValues) {
    EXPECT_EQ(label(LiveState::live), "LIVE");
    EXPECT_EQ(label(LiveState::unknown), "Checking status");
    EXPECT_EQ(label(LiveState::notConnected), "Connect account");
    EXPECT_EQ(label(LiveState::unsupported), "Profile only");
    EXPECT_EQ(label(LiveState::error), "Status unavailable");
    EXPECT_EQ(liveStateFromRawValue("notConnected"), LiveState::notConnected);
    EXPECT_FALSE(liveStateFromRawValue("notconnected"));
}
