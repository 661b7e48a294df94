/*
 * These tests feed the TikTok adapter scripted page evidence instead of a browser and check how it
 * turns that evidence into an observation. The adapter reads at most three creators per fetch,
 * decodes what each page read returned, and answers live only when the markers agree. Missing
 * markers give unknown, whereas unusable evidence or a failed read gives an error. Two times are
 * kept apart throughout: the pass time given to fetch and the later time at which a read ended.
 */
#include "SkyvaneCore/adapters/tiktok/TikTokBrowserAdapter.h"

#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/TikTokPageEvidence.h"
#include "tests/support/ScriptedPageReader.h"

#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::ScriptedPageReader;

namespace {

const TimePoint kNow = fromEpochSeconds(1'800'000'000);
// Seven seconds after the pass time, so a test can tell which of the two clocks stamped an answer.
const TimePoint kReadEnd = addSeconds(kNow, 7);

Creator tiktokCreator(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::tiktok, handle, handle, true);
}

// Evidence that passes each check for a live room. Tests spoil one field at a time, so a changed
// answer can be traced to that field.
TikTokPageEvidence liveRoom(const std::string& handle) {
    TikTokPageEvidence e;
    e.requestedHandle = handle;
    e.headerHandle = handle;
    e.liveTitle = e.roomLoaded = e.viewersVisible = true;
    e.displayName = "Kim K";
    e.avatarURL = "https://p16.tiktokcdn.com/kim.jpg";
    return e;
}

class TikTokBrowserAdapterTest : public ::testing::Test {
protected:
    // Must be declared before the adapter, whose initializer calls pages.reader(); members are
    // initialized in declaration order.
    ScriptedPageReader pages;
    TikTokBrowserAdapter adapter{pages.reader(), [] { return kReadEnd; }};
};

TEST_F(TikTokBrowserAdapterTest, ReadsTheFirstThreeInOrderOnly) {
    std::vector<Creator> creators;
    for (int i = 0; i < 5; ++i) {
        creators.push_back(tiktokCreator("host" + std::to_string(i)));
        // The last two creators get a live page as well, so only the limit of three can explain
        // why they are not read.
        pages.page(tiktokLivePage(creators.back()), liveRoom(creators.back().handle).encode());
    }
    const auto results = adapter.fetch(creators, kNow, {});
    const auto calls = pages.calls();
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].url, "https://www.tiktok.com/@host" + std::to_string(i) + "/live");
        EXPECT_EQ(calls[i].platform, Platform::tiktok);
        EXPECT_EQ(results.at(creators[i].id).state, LiveState::live);
    }
    // Creators past the limit still get an answer, stamped with the pass time because no read took
    // place.
    for (size_t i = 3; i < 5; ++i) {
        const auto& o = results.at(creators[i].id);
        EXPECT_EQ(o.state, LiveState::unsupported);
        EXPECT_EQ(o.message, "The TikTok experiment is limited to three creators.");
        EXPECT_EQ(o.checkedAt, kNow);
        EXPECT_FALSE(o.streamURL);
    }
}

TEST_F(TikTokBrowserAdapterTest, LiveAnswerCarriesTheLivePageAndTheReadsEnd) {
    const auto kim = tiktokCreator("kim");
    // The evidence says "KIM" and the creator "kim": handles are compared ignoring case, and the
    // link uses the creator's spelling.
    auto e = liveRoom("KIM");
    pages.page(tiktokLivePage(kim), e.encode());
    const auto o = adapter.fetch({kim}, kNow, {}).at(kim.id);
    EXPECT_EQ(o.state, LiveState::live);
    EXPECT_EQ(o.streamURL, "https://www.tiktok.com/@kim/live");
    EXPECT_EQ(o.displayName, "Kim K");
    EXPECT_EQ(o.avatarURL, "https://p16.tiktokcdn.com/kim.jpg");
    EXPECT_FALSE(o.sessionID);
    EXPECT_EQ(o.message, "Experimental \u00B7 current-room live markers observed on TikTok.");
    EXPECT_EQ(o.checkedAt, kReadEnd);
    // The lifetime counts from the end of the read, which makes it kNow plus 187 seconds.
    EXPECT_EQ(o.expiresAt, addSeconds(kReadEnd, 180));
}

TEST_F(TikTokBrowserAdapterTest, MissingMarkersOrAnotherHeaderAnswerUnknown) {
    const auto kim = tiktokCreator("kim");
    // Each copy differs from a live room in one field. Without full proof the answer is unknown,
    // not offline, and the display name found on the page is dropped.
    std::vector<TikTokPageEvidence> cases(5, liveRoom("kim"));
    cases[0].headerHandle = "someone";
    cases[1].ended = true;
    cases[2].liveTitle = false;
    cases[3].roomLoaded = false;
    cases[4].viewersVisible = false;
    for (const auto& e : cases) {
        pages.page(tiktokLivePage(kim), e.encode());
        const auto o = adapter.fetch({kim}, kNow, {}).at(kim.id);
        EXPECT_EQ(o.state, LiveState::unknown);
        EXPECT_EQ(o.message, "No current live room confirmed. This does not prove offline.");
        EXPECT_EQ(o.streamURL, kim.profileURL());
        EXPECT_FALSE(o.displayName);
    }
}

TEST_F(TikTokBrowserAdapterTest, FailuresGiveTheErrorAtThePassTime) {
    const auto kim = tiktokCreator("kim");
    auto challenge = liveRoom("kim");
    challenge.challenge = true;
    // The first reply is evidence requested for another handle, which is an error, while a
    // differing header alone gives unknown. A challenge outweighs the live markers beside it. The
    // last two are valid JSON without the required fields.
    const std::string replies[] = {liveRoom("other").encode(), challenge.encode(), "{}", "null"};
    for (const auto& reply : replies) {
        pages.page(tiktokLivePage(kim), reply);
        const auto o = adapter.fetch({kim}, kNow, {}).at(kim.id);
        EXPECT_EQ(o.state, LiveState::error) << reply;
        EXPECT_EQ(o.checkedAt, kNow);
        EXPECT_EQ(o.streamURL, kim.profileURL());
        EXPECT_EQ(
            o.message,
            "TikTok\u2019s current room could not be verified. Access or page structure may have changed.");
    }
    // An exception from the page reader becomes this creator's error observation and does not
    // leave fetch.
    pages.fail(tiktokLivePage(kim), std::make_exception_ptr(AdapterError::invalidResponse()));
    EXPECT_EQ(adapter.fetch({kim}, kNow, {}).at(kim.id).state, LiveState::error);
}

TEST_F(TikTokBrowserAdapterTest, EmptyListReadsNothing) {
    EXPECT_TRUE(adapter.fetch({}, kNow, {}).empty());
    EXPECT_TRUE(pages.calls().empty());
}

// A null flag is refused and not read as false, so damaged evidence cannot pass for a room that
// has not ended.
TEST(TikTokPageEvidence, DecodesStrictly) {
    const auto e = liveRoom("kim");
    EXPECT_EQ(TikTokPageEvidence::decode(e.encode()), e);
    EXPECT_ANY_THROW(TikTokPageEvidence::decode(
        R"({"requestedHandle":"k","headerHandle":"k","liveTitle":true,"roomLoaded":true,"viewersVisible":true,"ended":null,"challenge":false})"));
    EXPECT_ANY_THROW(TikTokPageEvidence::decode(R"({"requestedHandle":"k"})"));
}

} // namespace
