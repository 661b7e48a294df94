/*
 * These tests run the Kick adapter against scripted HTTP replies and compare the observations it
 * returns, keyed by creator id, with expected ones. A fetch asks for numeric handles by
 * broadcaster id first and then for names by slug, and it matches creators against the channels of
 * both passes together. Scripted replies for one endpoint are used up in order, so a test that
 * needs both passes must queue the id reply before the slug reply. The last test replaces the
 * script with a loopback HTTP server to cover the real request path.
 */
#include "SkyvaneCore/adapters/kick/KickAdapter.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::adapterErrorOf;
using skyvane::test::ScriptedTransport;

namespace {

// Replies are queued under this address without a query, because the query changes with the pass
// and the batch.
const std::string kChannels = "https://api.kick.com/public/v1/channels";
const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");

std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "kick/" + name);
}

// Results are keyed by the random id, not by the handle, so a test has to keep the Creator it
// passes to fetch in order to look up its answer.
Creator kick(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::kick, handle, "", true);
}

// Builds one channel object as JSON text. A null startTime leaves the start_time key out
// altogether: channel(777, "Seven", false) gives
// {"broadcaster_user_id":777,"slug":"Seven","stream":{"is_live":false}}. The slug is pasted in
// without escaping, so it must not contain a quote or a backslash.
std::string channel(long long id, const std::string& slug, bool live, const char* startTime = nullptr) {
    return R"({"broadcaster_user_id":)" + std::to_string(id) + R"(,"slug":")" + slug +
           R"(","stream":{"is_live":)" + (live ? "true" : "false") +
           (startTime ? std::string(R"(,"start_time":")") + startTime + "\"" : std::string()) + "}}";
}

// The exact answer expected for a creator that no usable channel matched. It is an error
// observation for that creator alone; fetch does not throw for it.
Observation missing() {
    Observation o = Observation::make(LiveState::error, kNow, 180);
    o.message = "Creator not found. Check the username or channel ID.";
    return o;
}

class KickAdapterTest : public ::testing::Test {
protected:
    // The token is captured by value, but the counter is reached through this, so the returned
    // adapter must not outlive the fixture.
    KickAdapter adapter(std::string token = "kick-token") {
        return KickAdapter(transport, [this, token] {
            ++tokenCalls;
            return token;
        });
    }
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    int tokenCalls = 0;
};

TEST_F(KickAdapterTest, AsksByBroadcasterIDFirstThenBySlug) {
    transport->reply(kChannels, 200, fixture("channels-by-id.json"));
    transport->reply(kChannels, 200, fixture("channels-by-slug.json"));
    // The name comes first in the watchlist and the number second, so the request order checked
    // below can only come from the order of the passes.
    const Creator bySlug = kick("somename"), byID = kick("12345");
    const auto result = adapter().fetch({bySlug, byID}, kNow, {});

    const auto sent = transport->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url, kChannels + "?broadcaster_user_id=12345");
    EXPECT_EQ(sent[1].url, kChannels + "?slug=somename");
    for (const auto& r : sent) {
        EXPECT_EQ(r.headers,
                  (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer kick-token"}}));
        EXPECT_EQ(r.timeout, 20);
    }

    // The whole observation is compared, so a field left unset here must also keep its default in
    // the result. The session id is the stream's start time, which tells one broadcast from the
    // next.
    Observation live = Observation::make(LiveState::live, kNow, 180);
    live.displayName = "numberfan";
    live.streamURL = "https://kick.com/numberfan";
    live.title = "Late night numbers";
    live.sessionID = "2026-01-01T11:30:00Z";
    EXPECT_EQ(result.at(byID.id), live);

    // An offline channel keeps its title and link but gets no session id.
    Observation offline = Observation::make(LiveState::offline, kNow, 180);
    offline.displayName = "SomeName"; // matched ignoring case
    offline.streamURL = "https://kick.com/SomeName";
    offline.title = "Yesterday's stream";
    EXPECT_EQ(result.at(bySlug.id), offline);
}

TEST_F(KickAdapterTest, SendsFiftyHandlesPerRequestInWatchlistOrder) {
    std::vector<Creator> creators;
    // None of these handles is numeric, so only the slug pass runs and three replies are enough:
    // 50, 50 and 20 names.
    for (int i = 0; i < 120; ++i)
        creators.push_back(kick("name" + std::to_string(i)));
    for (int i = 0; i < 3; ++i)
        transport->reply(kChannels, 200, R"({"data":[]})");
    const auto result = adapter().fetch(creators, kNow, {});
    EXPECT_EQ(result.at(creators[119].id), missing());
    const auto sent = transport->requests();
    ASSERT_EQ(sent.size(), 3u);
    // The counter runs on across the requests, so a name that is skipped, repeated or moved
    // between batches fails the comparison. The second request, for example, has to start at
    // name50.
    int next = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto query = test::queryOf(sent[i].url);
        EXPECT_EQ(query.size(), i < 2 ? 50u : 20u);
        for (const auto& [name, value] : query) {
            EXPECT_EQ(name, "slug");
            EXPECT_EQ(value, "name" + std::to_string(next++));
        }
    }
}

// Each case gives the two replies separately, to show that the pass which asked for a handle does
// not limit where its channel may be found.
TEST_F(KickAdapterTest, MatchesEveryCreatorAgainstTheChannelsOfBothPasses) {
    struct Case {
        const char* name;
        std::string handle;
        std::string idReply;
        std::string slugReply;
        LiveState state;
        std::optional<std::string> session;
    };
    // Handle 777 is found by its id in the slug reply, and "seven" matches the slug "Seven" in the
    // id reply. Ids are compared as text, so "012345" does not match 12345. For 555 the first
    // matching channel decides: its empty slug makes the creator missing, although a second
    // channel with the same id has a usable slug.
    const Case cases[] = {
        {"a leading zero never matches", "012345", "[" + channel(12345, "n", true, "t") + "]", "[]",
         LiveState::error, std::nullopt},
        {"a numeric handle matched in the slug pass", "777", "[]",
         "[" + channel(777, "seven", true, "t7") + "]", LiveState::live, "t7"},
        {"a slug handle matched in the numeric pass", "seven", "[" + channel(777, "Seven", false) + "]", "[]",
         LiveState::offline, std::nullopt},
        {"an empty slug wins and fails", "555",
         "[" + channel(555, "", true, "a") + "," + channel(555, "ok", true, "b") + "]", "[]",
         LiveState::error, std::nullopt},
        {"a link that parses but the safe-link check refuses", "888",
         "[" + channel(888, "\xc3\xa9", true, "t") + "]", "[]", LiveState::error, std::nullopt},
        {"a link that does not parse", "889", "[" + channel(889, "a b", true, "t") + "]", "[]",
         LiveState::error, std::nullopt},
        {"live without a start time", "999", "[" + channel(999, "nine", true) + "]", "[]", LiveState::live,
         std::nullopt},
    };
    for (const auto& c : cases) {
        transport->reply(kChannels, 200, R"({"data":)" + c.idReply + "}");
        transport->reply(kChannels, 200, R"({"data":)" + c.slugReply + "}");
        // One more creator of each kind, so both passes always run.
        const Creator creator = kick(c.handle);
        // The transport is shared by the cases and its request list keeps growing, so the count is
        // taken as a difference of two.
        const auto sentBefore = transport->requests().size();
        const auto result = adapter().fetch({creator, kick("4242"), kick("zz")}, kNow, {});
        EXPECT_EQ(transport->requests().size(), sentBefore + 2) << c.name;
        const Observation& o = result.at(creator.id);
        EXPECT_EQ(o.state, c.state) << c.name;
        EXPECT_EQ(o.sessionID, c.session) << c.name;
        // An unusable match has to look exactly like no match at all, message included.
        if (c.state == LiveState::error) {
            EXPECT_EQ(o, missing()) << c.name;
        }
    }
}

// The token provider is not called for an empty watchlist. An empty token means not connected,
// while one with a line break or a NUL counts as unauthorized, since it cannot stand in a header
// line.
TEST_F(KickAdapterTest, TokensThatCannotSignARequestSendNothing) {
    EXPECT_TRUE(adapter().fetch({}, kNow, {}).empty());
    EXPECT_EQ(tokenCalls, 0);
    EXPECT_EQ(adapterErrorOf([&] { adapter("").fetch({kick("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    // The explicit length 3 keeps the NUL and the k after it; built from the bare literal, the
    // string would end at "t".
    for (const auto& bad : std::vector<std::string>{"tok\r\nX: 1", "tok\n", std::string("t\0k", 3)})
        EXPECT_EQ(adapterErrorOf([&] { adapter(bad).fetch({kick("a")}, kNow, {}); })->kind(),
                  AdapterError::Kind::unauthorized);
    // An exception from the token provider leaves fetch as it is and is not turned into an
    // AdapterError.
    const KickAdapter locked(transport, []() -> std::string { throw std::runtime_error("vault locked"); });
    EXPECT_THROW(locked.fetch({kick("a")}, kNow, {}), std::runtime_error);
    // Checked once at the end, this covers each of the fetches above.
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(KickAdapterTest, MalformedRepliesFailTheWholeCheck) {
    struct Case {
        int status;
        std::string body;
        AdapterError::Kind kind;
    };
    // Each body is valid JSON sent with status 200, so the failure comes from its shape: a missing
    // key, a null, or a value of the wrong type. An id must be a whole number; both "1" and 1.5
    // are refused.
    const Case cases[] = {
        {200, R"({})", AdapterError::Kind::invalidResponse},
        {200, R"({"data":null})", AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"stream":{"is_live":true}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"slug":"a","stream_title":7,"stream":{"is_live":true}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"slug":"a"}]})", AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":"1","slug":"a","stream":{"is_live":true}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1.5,"slug":"a","stream":{"is_live":true}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"slug":null,"stream":{"is_live":true}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"slug":"a","stream":{"is_live":"yes"}}]})",
         AdapterError::Kind::invalidResponse},
        {200, R"({"data":[{"broadcaster_user_id":1,"slug":"a","stream":{"is_live":true,"start_time":5}}]})",
         AdapterError::Kind::invalidResponse},
    };
    for (const auto& c : cases) {
        // The first request succeeds; the second one's failure drops its result too.
        transport->reply(kChannels, 200, fixture("channels-by-id.json"));
        // The bad body is queued second, so it answers the slug request for "somename" after 12345
        // has already been resolved.
        transport->reply(kChannels, c.status, c.body);
        const auto error = adapterErrorOf([&] {
            adapter().fetch({kick("12345"), kick("somename")}, kNow, {});
        });
        // Stops the test when nothing was thrown, before the missing error is dereferenced below.
        ASSERT_TRUE(error) << c.body;
        EXPECT_EQ(error->kind(), c.kind) << c.status << " " << c.body;
    }
}

TEST(KickAdapterEndToEnd, ReadsFixtureRepliesThroughTheRealTransport) {
    test::LoopbackHttpServer server([](const test::LoopbackHttpServer::Request& r) {
        // The query name is all that separates the two passes, as both use the same path.
        const bool byID = r.target.find("broadcaster_user_id=") != std::string::npos;
        return test::LoopbackHttpServer::Response{
            200,
            {{"Content-Type", "application/json"}},
            fixture(byID ? "channels-by-id.json" : "channels-by-slug.json")};
    });
    // The adapter still builds its public https address; this transport sends the request to the
    // local port and records the address it was given.
    auto transport = std::make_shared<test::LoopbackRedirectTransport>(server.port());
    const KickAdapter adapter(transport, [] { return std::string("kick-token"); });
    const Creator byID = kick("12345"), bySlug = kick("somename");
    const auto result = adapter.fetch({byID, bySlug}, kNow, {});
    EXPECT_EQ(result.at(byID.id).state, LiveState::live);
    EXPECT_EQ(result.at(bySlug.id).state, LiveState::offline);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The passes run one after the other, so the requests can be checked by position.
    EXPECT_EQ(requests[0].target, "/public/v1/channels?broadcaster_user_id=12345");
    EXPECT_EQ(requests[1].target, "/public/v1/channels?slug=somename");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer kick-token");
    EXPECT_EQ(transport->originalUrls()[0], kChannels + "?broadcaster_user_id=12345");
}

} // namespace
