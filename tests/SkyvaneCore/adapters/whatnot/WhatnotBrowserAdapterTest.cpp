/*
 * Checks how the evidence taken from a Whatnot profile page becomes a live status, first on the
 * evidence type alone and then through the adapter that reads the pages. The adapter tests encode
 * evidence to JSON and script it into a fake page reader under the creator's profile URL, so fetch
 * and validate have to decode it again before they judge it. kNow stands for the start of a pass,
 * while the adapter under test has a ticking clock of its own, which lets a test tell the two
 * apart. The parallel tests rely on three reads at a time and on callbacks that do not overlap.
 */
#include "SkyvaneCore/adapters/whatnot/WhatnotBrowserAdapter.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "tests/support/Gate.h"
#include "tests/support/ScriptedPageReader.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

using namespace skyvane;
using skyvane::test::Gate;
using skyvane::test::ScriptedPageReader;

namespace {

const TimePoint kNow = fromEpochSeconds(1'800'000'000);
const std::string kUuid = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const std::string kUuid2 = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";

Creator whatnotCreator(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::whatnot, handle, handle, true);
}

// Describes a page that loaded normally; tests that need a refused page change the fields
// afterwards. The avatar is filled in regardless, so a test can see whether an answer keeps or
// drops it.
WhatnotPageEvidence profile(const std::string& handle, bool badge,
                            std::vector<WhatnotPageEvidence::Show> shows) {
    WhatnotPageEvidence e;
    e.profileHandle = handle;
    e.profileLoaded = true;
    e.liveBadge = badge;
    e.liveShows = std::move(shows);
    e.avatarURL = "https://images.whatnot.com/kim.jpg";
    return e;
}

// Both badges would pass, so the first show is refused for its URL alone: the last path part is
// not a UUID. The page handle Kim still matches the creator kim because case is ignored.
TEST(WhatnotPageEvidence, LiveAnswerTakesTheFirstShowThatPasses) {
    const auto e = profile("Kim", true,
                           {{"https://www.whatnot.com/live/not-a-uuid", "Live · 40", "Wrong"},
                            {"https://www.whatnot.com/live/" + kUuid, "Live · 12", "Cards night"}});
    const auto o = e.observation(whatnotCreator("kim"), kNow);
    EXPECT_EQ(o.state, LiveState::live);
    EXPECT_EQ(o.streamURL, "https://www.whatnot.com/live/" + kUuid);
    EXPECT_EQ(o.title, "Cards night");
    EXPECT_EQ(o.sessionID, kUuid);
    EXPECT_EQ(o.avatarURL, "https://images.whatnot.com/kim.jpg");
    EXPECT_EQ(o.message, "Live on Whatnot.");
    EXPECT_EQ(o.checkedAt, kNow);
    EXPECT_EQ(o.expiresAt, addSeconds(kNow, 180));
}

TEST(WhatnotPageEvidence, ShowFilter) {
    const std::string live = "https://www.whatnot.com/live/" + kUuid;
    // A passing badge begins with Live in exactly that case, then a middle dot or bullet, then a
    // count such as 35, 1.2K or 1,204 with at most one unit letter. Spaces may surround the dot
    // and trail the count, but not lead. The limit is in bytes: Live plus the two-byte dot takes
    // 6, so kMaxBadgeBytes - 6 digits fill it exactly and one more digit fails.
    const struct {
        std::string url;
        std::string badge;
        bool passes;
    } cases[] = {
        {live, "Live · 1.2K", true},
        {live, "Live•35", true},
        {live, "Live · 1,204", true},
        {live, "Live\u00A0·\u00A012", true},
        {live, "Live\u2009\u2022\u202F12 k", true},
        {live, "Live \t·\n 3m", true},
        {live, "Live · 12 \r", true},
        {live, "Live·" + std::string(WhatnotPageEvidence::Show::kMaxBadgeBytes - 6, '1'), true},
        {live, "Live·" + std::string(WhatnotPageEvidence::Show::kMaxBadgeBytes - 5, '1'), false},
        {live, "Live·" + std::string(26 * 1024, '1'), false},
        {live, "Live · " + std::string(26 * 1024, ' '), false},
        {live, "Live · 12kk", false},
        {live, "Live · 12 K x", false},
        {live, " Live · 12", false},
        {live, "Live · · 12", false},
        {live, "Live - 12", false},
        {live, "Live \u00B7", false},
        {live, "Live", false},
        {live, "", false},
        {"https://whatnot.com/live/" + kUuid + "/", "Live · 3", true},
        {"https://www.whatnot.com/live/" + std::string("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), "Live · 3",
         true},
        {live, "LIVE · 12", false},
        {live, "Live 12", false},
        {live, "Live · 12 viewers", false},
        {live, "Live · ", false},
        {"http://www.whatnot.com/live/" + kUuid, "Live · 3", false},
        {"https://www.whatnot.com.evil.example/live/" + kUuid, "Live · 3", false},
        {"https://www.whatnot.com:8443/live/" + kUuid, "Live · 3", false},
        {"https://www.whatnot.com/live/" + kUuid + "/extra", "Live · 3", false},
        {"https://www.whatnot.com/show/" + kUuid, "Live · 3", false},
        {"/live/" + kUuid, "Live · 3", false},
    };
    // The title is left empty throughout, so it cannot be what lets a show pass.
    for (const auto& c : cases)
        EXPECT_EQ(WhatnotPageEvidence::isLiveShow({c.url, c.badge, std::nullopt}), c.passes)
            << c.url << " " << c.badge;
}

TEST(WhatnotPageEvidence, UnknownAnswers) {
    const WhatnotPageEvidence::Show passing{"https://www.whatnot.com/live/" + kUuid, "Live · 3",
                                            std::nullopt};
    const WhatnotPageEvidence::Show failing{"https://www.whatnot.com/live/" + kUuid, "Sold out",
                                            std::nullopt};
    // No badge and no shows agree, and that alone counts as no live show detected. If badge and
    // shows contradict each other, or the badge is on but the one show fails the filter, the
    // answer stays at checking.
    const struct {
        WhatnotPageEvidence evidence;
        const char* message;
        bool noLiveShow;
    } cases[] = {
        {profile("kim", false, {}), "We\u2019ll let you know when a live show appears.", true},
        {profile("kim", false, {passing}), "Checking for a live show\u2026", false},
        {profile("kim", true, {}), "Checking for a live show\u2026", false},
        {profile("kim", true, {failing}), "Checking for a live show\u2026", false},
    };
    const auto creator = whatnotCreator("kim");
    for (const auto& c : cases) {
        const auto o = c.evidence.observation(creator, kNow);
        EXPECT_EQ(o.state, LiveState::unknown);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.noLiveShowDetected.value_or(false), c.noLiveShow);
        EXPECT_EQ(o.streamURL, creator.profileURL());
        // profile() set an avatar and the second case holds a show with a good UUID, yet an
        // unknown answer carries neither.
        EXPECT_FALSE(o.avatarURL || o.sessionID || o.title);
    }
}

TEST(WhatnotPageEvidence, RefusedRecords) {
    auto challenge = profile("kim", false, {});
    challenge.challenge = true;
    auto unloaded = profile("kim", false, {});
    unloaded.profileLoaded = false;
    // kimberly begins with kim, so this shows that the handle is compared whole and not as a
    // prefix.
    const auto other = profile("kimberly", false, {});
    for (const auto& e : {challenge, unloaded, other})
        EXPECT_THROW(e.observation(whatnotCreator("kim"), kNow), AdapterError);
    // Handle and page agree here, which leaves the creator's platform as the sole reason to
    // refuse.
    const auto tiktok = Creator::create(Uuid::random(), Platform::tiktok, "kim", "kim", true);
    EXPECT_THROW(profile("kim", false, {}).observation(tiktok, kNow), AdapterError);
}

TEST(WhatnotPageEvidence, DecodesStrictlyAndRoundTrips) {
    const auto e = profile("kim", true, {{"https://www.whatnot.com/live/" + kUuid, "Live · 3", "T"}});
    EXPECT_EQ(WhatnotPageEvidence::decode(e.encode()), e);
    // In order: challenge is missing, profileLoaded is a number, a show has nothing but its url,
    // notFound is a string, and the top level is a list. decode fills in no default for these; it
    // throws.
    const char* bad[] = {
        R"({"profileHandle":"k","profileLoaded":true,"liveBadge":true,"liveShows":[]})",
        R"({"profileHandle":"k","profileLoaded":1,"liveBadge":true,"liveShows":[],"challenge":false})",
        R"({"profileHandle":"k","profileLoaded":true,"liveBadge":true,"liveShows":[{"url":"u"}],"challenge":false})",
        R"({"profileHandle":"k","profileLoaded":true,"liveBadge":true,"liveShows":[],"challenge":false,"notFound":"yes"})",
        R"([])",
    };
    for (const char* text : bad)
        EXPECT_ANY_THROW(WhatnotPageEvidence::decode(text)) << text;
    // A badge of any length is read; one longer than the detector keeps only fails the filter, so
    // a valid card after it still answers live.
    for (const size_t size : {WhatnotPageEvidence::Show::kMaxBadgeBytes,
                              WhatnotPageEvidence::Show::kMaxBadgeBytes + 1, size_t(26 * 1024)}) {
        SCOPED_TRACE(size);
        auto long_ = e;
        // The padded show goes in front so that it is tried first. Its prefix is 8 bytes long, and
        // subtracting that makes the badge exactly size bytes. If the badge passes, kUuid2 is
        // reported; if not, the search moves on to the kUuid show behind it.
        long_.liveShows.insert(long_.liveShows.begin(),
                               {"https://www.whatnot.com/live/" + kUuid2,
                                "Live · " + std::string(size - std::string("Live · ").size(), '1'), "Long"});
        const auto decoded = WhatnotPageEvidence::decode(long_.encode());
        EXPECT_EQ(decoded, long_);
        const auto o = decoded.observation(whatnotCreator("kim"), kNow);
        EXPECT_EQ(o.state, LiveState::live);
        EXPECT_EQ(o.sessionID, size <= WhatnotPageEvidence::Show::kMaxBadgeBytes ? kUuid2 : kUuid);
    }
    // Optional and foreign keys are treated mildly: a null notFound and an unknown key are both
    // accepted.
    const auto ok = WhatnotPageEvidence::decode(
        R"({"profileHandle":"k","profileLoaded":true,"liveBadge":false,"liveShows":[],"challenge":false,"notFound":null,"extra":1})");
    EXPECT_FALSE(ok.notFound);
}

class WhatnotBrowserAdapterTest : public ::testing::Test {
protected:
    // Declared before the adapter, as is the tick counter, because the adapter uses both; members
    // are built in this order and destroyed in reverse.
    ScriptedPageReader pages;
    std::atomic<int> clockTicks{0};
    // Each call to the clock moves one second on, starting at kNow + 1, so a time taken from it
    // cannot equal kNow.
    WhatnotBrowserAdapter adapter{pages.reader(), [this] { return addSeconds(kNow, ++clockTicks); }};
};

TEST_F(WhatnotBrowserAdapterTest, ReadsThreeAtATimeAndReportsEachAsItEnds) {
    std::vector<Creator> creators;
    for (int i = 0; i < 7; ++i)
        creators.push_back(whatnotCreator("seller" + std::to_string(i)));
    // Holds the first three reads inside the reader until the opener thread has counted them. With
    // less parallelism the third would not arrive; with more, the call count would exceed 3.
    Gate firstThree;
    std::mutex mutex;
    int inFlight = 0, maxInFlight = 0;
    for (const auto& c : creators)
        pages.step(c.profileURL(), [&, handle = c.handle](const std::string&, std::stop_token) {
            {
                // The inner block releases the mutex before the wait at the gate. Holding it there
                // would keep the other two readers from arriving.
                std::lock_guard lock(mutex);
                maxInFlight = std::max(maxInFlight, ++inFlight);
            }
            // This compares text, which works for seller0 to seller6; seller10 would sort before
            // seller2 and wait as well.
            if (handle <= "seller2")
                firstThree.arriveAndWait();
            std::lock_guard lock(mutex);
            --inFlight;
            return profile(handle, false, {}).encode();
        });
    // fetch keeps the test's own thread busy until the reads are done, so another one has to open
    // the gate.
    std::thread opener([&] {
        EXPECT_TRUE(firstThree.waitForArrivals(3));
        EXPECT_EQ(pages.calls().size(), 3u); // the fourth waits for a finished read
        firstThree.open();
    });
    std::vector<Uuid> reported;
    const auto results =
        adapter.fetch(creators, kNow,
                      [&](const Uuid& id, const Observation& o) {
                          EXPECT_EQ(o.state, LiveState::unknown);
                          reported.push_back(id);
                          // At the first report the size is 1, so at most 3 calls may exist; at
                          // the second, 4. The vector has no lock, so this also needs the
                          // callbacks to come one at a time.
                          EXPECT_LE(pages.calls().size(),
                                    reported.size() + 2); // no read starts before the callback returns
                      },
                      {});
    opener.join();
    EXPECT_EQ(results.size(), 7u);
    EXPECT_EQ(reported.size(), 7u);
    EXPECT_LE(maxInFlight, 3);
    std::set<std::string> urls;
    for (const auto& call : pages.calls()) {
        EXPECT_EQ(call.platform, Platform::whatnot);
        urls.insert(call.url);
    }
    EXPECT_EQ(urls.size(), 7u);
}

TEST_F(WhatnotBrowserAdapterTest, FailedReadBecomesThatCreatorsErrorAtItsOwnTime) {
    const auto good = whatnotCreator("kim");
    const auto bad = whatnotCreator("lee");
    const auto other = whatnotCreator("max");
    pages.page(good.profileURL(), profile("KIM", false, {}).encode());
    // Two kinds of failure are scripted: a read that throws, and one that succeeds but brings the
    // page of a different handle. Both must end as an error for their own creator while the result
    // for kim stands.
    pages.fail(bad.profileURL(), std::make_exception_ptr(AdapterError::invalidResponse()));
    pages.page(other.profileURL(), profile("someone-else", false, {}).encode());
    const auto results = adapter.fetch({good, bad, other}, kNow, {});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results.at(good.id).noLiveShowDetected, true); // handle compared case-insensitively
    for (const auto& id : {bad.id, other.id}) {
        const auto& o = results.at(id);
        EXPECT_EQ(o.state, LiveState::error);
        EXPECT_EQ(o.message, "Can\u2019t get a fresh status right now. We\u2019ll check again automatically. "
                             "Click to open Whatnot.");
        EXPECT_GT(o.checkedAt, kNow); // the moment of the failure, not the pass
        // An error carries no link, unlike an unknown answer, which falls back to the profile URL.
        EXPECT_FALSE(o.streamURL);
    }
}

// A result must last until the next pass has reached its creator even when that pass runs a
// round of reads long and the engine notices it is due one wake-up (10 s) late.
TEST_F(WhatnotBrowserAdapterTest, ResultsOutliveAWholePassOverManyCreators) {
    // Short lists sit on a floor of 180. Four creators need two rounds of three reads: 2 * 20 =
    // 40, and 120 + 40 + 20 + 10 gives 190. Ten need four rounds, giving 230; thirty need ten,
    // giving 350.
    const struct {
        std::size_t creators;
        double lifetime;
    } cases[] = {{0, 180}, {1, 180}, {3, 180}, {4, 190}, {10, 230}, {30, 350}};
    for (const auto& c : cases) {
        // Dividing by 3.0 keeps the fraction, so ceil counts a part-filled round in full; integer
        // division would give four creators one round.
        const double worstPass = std::ceil(c.creators / 3.0) * 20;
        EXPECT_EQ(WhatnotBrowserAdapter::lifetime(c.creators), c.lifetime) << c.creators;
        EXPECT_GE(WhatnotBrowserAdapter::lifetime(c.creators), 120 + worstPass + 20 + 10) << c.creators;
    }
    std::vector<Creator> creators;
    for (int i = 0; i < 10; ++i) {
        creators.push_back(whatnotCreator("s" + std::to_string(i)));
        pages.page(creators.back().profileURL(), profile(creators.back().handle, false, {}).encode());
    }
    // Ten creators give 230, counted from each result's own checkedAt and not from the kNow of the
    // pass.
    for (const auto& [id, o] : adapter.fetch(creators, kNow, {}))
        EXPECT_EQ(o.expiresAt, addSeconds(o.checkedAt, 230));
}

TEST_F(WhatnotBrowserAdapterTest, StopStartsNoFurtherReads) {
    std::vector<Creator> creators;
    for (int i = 0; i < 6; ++i)
        creators.push_back(whatnotCreator("s" + std::to_string(i)));
    std::stop_source stop;
    // A read either sees the stop and throws or returns an object without its required keys. Both
    // fail, and a failed read still yields a result, so the counts below do not depend on timing.
    for (const auto& c : creators)
        pages.step(c.profileURL(), [](const std::string&, std::stop_token token) -> std::string {
            if (token.stop_requested())
                throw AdapterError::invalidResponse();
            return "{}";
        });
    int calls = 0;
    const auto results = adapter.fetch(
        creators, kNow,
        [&](const Uuid&, const Observation&) {
            // The first callback returns before a fourth read may start, so a stop requested here
            // leaves exactly the first three.
            if (++calls == 1)
                stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(results.size(), 3u); // the three in flight still answer
    EXPECT_EQ(pages.calls().size(), 3u);
}

TEST_F(WhatnotBrowserAdapterTest, EmptyListReadsNothing) {
    int calls = 0;
    EXPECT_TRUE(adapter.fetch({}, kNow, [&](const Uuid&, const Observation&) { ++calls; }, {}).empty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pages.calls().empty());
}

TEST_F(WhatnotBrowserAdapterTest, ValidateJudgesThePage) {
    const auto kim = whatnotCreator("kim");
    // observation refuses a page that is not loaded, but validate reads notFound from it and gives
    // a definite verdict.
    auto missing = profile("", false, {});
    missing.profileLoaded = false;
    missing.notFound = true;
    // A page for a different handle gives unverified instead of an exception, since it proves
    // nothing about kim either way.
    const struct {
        WhatnotPageEvidence evidence;
        CreatorValidation verdict;
    } cases[] = {{profile("Kim", false, {}), CreatorValidation::found},
                 {missing, CreatorValidation::notFound},
                 {profile("other", false, {}), CreatorValidation::unverified}};
    for (const auto& c : cases) {
        pages.page(kim.profileURL(), c.evidence.encode());
        EXPECT_EQ(adapter.validate(kim), c.verdict);
    }
    // Text that cannot be decoded leads to no verdict at all; validate throws.
    pages.page(kim.profileURL(), "not json");
    EXPECT_THROW(adapter.validate(kim), AdapterError);
}

} // namespace
