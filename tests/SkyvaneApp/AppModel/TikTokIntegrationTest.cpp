/*
 * Runs one fetch per argument list for a single creator and tells from the scripted reader's call
 * count whether the live page was read. The page is scripted in every round, so a count of zero
 * comes from the arguments and not from an absent page. When the checks are off, the result must
 * still hold the creator, with the profile link as its stream link.
 */
#include "SkyvaneApp/AppModel/TikTokIntegration.h"

#include "SkyvaneCore/pages/TikTokPageEvidence.h"
#include "tests/support/ScriptedPageReader.h"

#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::ScriptedPageReader;

namespace {

const TimePoint kNow = fromEpochSeconds(1'800'000'000);

TEST(TikTokIntegration, PageChecksNeedBothFlagsAsWholeArguments) {
    const struct {
        std::vector<std::string> arguments;
        bool pages;
    } cases[] = {
        {{"SkyvaneApp"}, false},
        {{"SkyvaneApp", "--tiktok-experiment"}, false},
        {{"SkyvaneApp", "--developer-tools"}, false},
        {{"SkyvaneApp", "--developer-tools", "--tiktok-experiment"}, true},
        {{"SkyvaneApp", "--tiktok-experiment", "--show-settings", "--developer-tools"}, true},
        {{"SkyvaneApp", "--developer-tools=1", "--tiktok-experiment"}, false},
        {{"SkyvaneApp", "--developer-tools", "--tiktok-experiment-x"}, false},
    };
    const Creator creator = Creator::create(Uuid::random(), Platform::tiktok, "kim", "Kim", true);
    for (const auto& c : cases) {
        ScriptedPageReader pages;
        TikTokPageEvidence offline;
        offline.requestedHandle = offline.headerHandle = "kim";
        pages.page(tiktokLivePage(creator), offline.encode());
        const TikTokIntegration integration(Platform::tiktok, 120, pages.reader(), c.arguments);
        const auto result = integration.fetch({creator}, kNow, {});
        const std::string args = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(pages.calls().size(), c.pages ? 1u : 0u) << args;
        // This comparison works both ways: without page checks the state must be unsupported, and
        // with them it must be something else.
        EXPECT_EQ(result.at(creator.id).state == LiveState::unsupported, !c.pages) << args;
        if (!c.pages) {
            EXPECT_EQ(result.at(creator.id).streamURL, creator.profileURL()) << args;
        }
    }
}

} // namespace
