/*
 * These tests check how the Twitch adapter joins two endpoints into one observation per creator.
 * For each batch of up to 100 handles it asks for users and for streams, finds the user by login,
 * and then finds that user's live stream by user id. The two requests of a batch overlap in time,
 * so tests look at sent requests per endpoint and do not rely on the order between them. A failure
 * in either request fails the whole fetch, while a login without a user only marks that creator.
 * The last test sends the same requests through libcurl to a loopback server.
 */
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::ScriptedTransport;

namespace {

const std::string kUsers = "https://api.twitch.tv/helix/users";
const std::string kStreams = "https://api.twitch.tv/helix/streams";
// The literal has to parse, because the result is dereferenced without a check.
const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");

std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "twitch/" + name);
}

Creator twitch(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::twitch, handle, "", true);
}

class TwitchAdapterTest : public ::testing::Test {
protected:
    // Wraps fixed credentials in a provider that counts its calls. It reaches the counter through
    // this, so the adapter must not outlive the fixture.
    TwitchAdapter adapter(TwitchCredentials credentials = {"client-1", "token-1", std::nullopt}) {
        return TwitchAdapter(transport, [this, credentials] {
            ++credentialCalls;
            return credentials;
        });
    }
    // Picks out the requests to one endpoint by comparing addresses without their query. The
    // sending order within that endpoint is kept, so index 1 is the second batch.
    std::vector<HTTPRequest> sentTo(const std::string& endpoint) const {
        std::vector<HTTPRequest> out;
        for (const auto& r : transport->requests())
            if (test::endpointOf(r.url) == endpoint)
                out.push_back(r);
        return out;
    }

    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    int credentialCalls = 0;
};

TEST_F(TwitchAdapterTest, SendsBothRequestsWithHandlesInOrderAndTheUsersHeaders) {
    transport->reply(kUsers, 200, R"({"data":[]})");
    transport->reply(kStreams, 200, R"({"data":[]})");
    adapter().fetch({twitch("alpha"), twitch("beta")}, kNow, {});

    const auto users = sentTo(kUsers);
    const auto streams = sentTo(kStreams);
    // The sizes are asserted, not just expected, because the indexing below would be invalid on an
    // empty list.
    ASSERT_EQ(users.size(), 1u);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(users[0].url, kUsers + "?login=alpha&login=beta");
    // The page size of 100 equals the largest batch, so the streams of a full batch fit in one
    // reply.
    EXPECT_EQ(streams[0].url, kStreams + "?first=100&user_login=alpha&user_login=beta");
    for (const auto& r : {users[0], streams[0]}) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.timeout, 20);
        EXPECT_EQ(test::headerOf(r, "Client-Id"), "client-1");
        EXPECT_EQ(test::headerOf(r, "Authorization"), "Bearer token-1");
        // With the two headers above already matched, this rules out any further one.
        EXPECT_EQ(r.headers.size(), 2u);
    }
}

TEST_F(TwitchAdapterTest, BuildsLiveOfflineAndMissingObservationsFromTheReplies) {
    transport->reply(kUsers, 200, fixture("users.json"));
    transport->reply(kStreams, 200, fixture("streams.json"));
    // Each creator covers one outcome: a user with a live stream, a user without one, and a handle
    // with no user in the reply.
    const Creator dev = twitch("twitchdev"), cat = twitch("quietcat"), ghost = twitch("ghost");
    const auto result = adapter().fetch({dev, cat, ghost}, kNow, {});
    ASSERT_EQ(result.size(), 3u);

    const Observation& live = result.at(dev.id); // login "TwitchDev" matches regardless of case
    EXPECT_EQ(live.state, LiveState::live);
    EXPECT_EQ(live.sessionID, "40952121090");
    EXPECT_EQ(live.title, "Building extensions live");
    EXPECT_EQ(live.displayName, "TwitchDev");
    EXPECT_EQ(live.avatarURL,
              "https://static-cdn.jtvnw.net/jtv_user_pictures/twitchdev-profile_image-300x300.png");
    EXPECT_EQ(live.streamURL, "https://www.twitch.tv/twitchdev");
    EXPECT_EQ(live.expiresAt, addSeconds(kNow, 180));
    // A live answer needs no explanation, so the message stays empty.
    EXPECT_FALSE(live.message);

    const Observation& offline = result.at(cat.id); // its only stream has an empty type
    EXPECT_EQ(offline.state, LiveState::offline);
    EXPECT_EQ(offline.displayName, "Quiet Cat");
    // A picture address that is not a link is dropped, and the rest of the observation is still
    // used.
    EXPECT_FALSE(offline.avatarURL); // "not a link"
    // Without a live stream there is neither a title nor a session id, as both come from the
    // stream and not from the user.
    EXPECT_FALSE(offline.title);
    EXPECT_FALSE(offline.sessionID);
    EXPECT_EQ(offline.streamURL, "https://www.twitch.tv/quietcat");

    // Comparing the whole observation also proves that a missing creator gets no name, link or
    // picture.
    Observation missing = Observation::make(LiveState::error, kNow, 180);
    missing.message = "Creator not found. Check the username or channel ID.";
    EXPECT_EQ(result.at(ghost.id), missing);
}

// Login "a" leads to user id 7. Stream s0 belongs to user 8 and s1 is a rerun, so both are passed
// over and s2 supplies the title and session id. Taking the first stream in the list would give
// the wrong answer.
TEST_F(TwitchAdapterTest, OnlyALiveTypedStreamOfTheSameUserCounts) {
    transport->reply(kUsers, 200,
                     R"({"data":[{"id":"7","login":"a","display_name":"A","profile_image_url":""}]})");
    transport->reply(kStreams, 200, R"({"data":[
        {"id":"s0","user_id":"8","title":"other user","type":"live"},
        {"id":"s1","user_id":"7","title":"rerun","type":"rerun"},
        {"id":"s2","user_id":"7","title":"second","type":"live"}]})");
    const Creator a = twitch("a");
    const Observation o = adapter().fetch({a}, kNow, {}).at(a.id);
    EXPECT_EQ(o.state, LiveState::live);
    EXPECT_EQ(o.sessionID, "s2");
    EXPECT_EQ(o.title, "second");
}

TEST_F(TwitchAdapterTest, CutsTheWatchlistIntoBatchesOfOneHundredInOrder) {
    std::vector<Creator> creators;
    for (int i = 0; i < 250; ++i)
        creators.push_back(twitch("user" + std::to_string(i)));
    // Both endpoints are used once per batch, so 250 creators need three replies on each.
    for (int batch = 0; batch < 3; ++batch) {
        transport->reply(kUsers, 200, R"({"data":[]})");
        transport->reply(kStreams, 200, R"({"data":[]})");
    }
    // Creators without a matching user are still in the result, so its size equals that of the
    // watchlist.
    EXPECT_EQ(adapter().fetch(creators, kNow, {}).size(), 250u);
    const auto users = sentTo(kUsers);
    ASSERT_EQ(users.size(), 3u);
    const std::size_t sizes[] = {100, 100, 50};
    // Runs on across the batches, so the second one must start at user100 and the third at
    // user200.
    std::size_t next = 0;
    for (int batch = 0; batch < 3; ++batch) {
        const auto query = test::queryOf(users[batch].url);
        ASSERT_EQ(query.size(), sizes[batch]);
        for (const auto& [name, value] : query)
            EXPECT_EQ(value, "user" + std::to_string(next++));
        // The extra parameter is the page size, which the streams query carries besides its
        // handles.
        EXPECT_EQ(test::queryOf(sentTo(kStreams)[batch].url).size(), sizes[batch] + 1);
    }
}

TEST_F(TwitchAdapterTest, AFailingLaterBatchFailsTheWholeCheck) {
    std::vector<Creator> creators;
    // 201 creators make batches of 100, 100 and 1, so the failure falls on the last creator after
    // two batches have succeeded.
    for (int i = 0; i < 201; ++i)
        creators.push_back(twitch("user" + std::to_string(i)));
    for (int batch = 0; batch < 2; ++batch) {
        transport->reply(kUsers, 200, R"({"data":[]})");
        transport->reply(kStreams, 200, R"({"data":[]})");
    }
    transport->reply(kUsers, 200, R"({"data":[]})");
    // Only the streams half of the third batch fails, which is enough to drop the results of the
    // earlier batches.
    transport->reply(kStreams, 500, "");
    try {
        adapter().fetch(creators, kNow, {});
        FAIL() << "expected a failure";
    } catch (const AdapterError& e) {
        EXPECT_EQ(e.kind(), AdapterError::Kind::service);
        // The HTTP status is part of the message text, so it is checked along with the kind.
        EXPECT_STREQ(e.what(), "The platform could not complete the check (HTTP 500).");
    }
}

TEST_F(TwitchAdapterTest, AnEmptyWatchlistAsksForNothing) {
    EXPECT_TRUE(adapter().fetch({}, kNow, {}).empty());
    // The watchlist is looked at before the credentials, so an empty one does not call the
    // provider.
    EXPECT_EQ(credentialCalls, 0);
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(TwitchAdapterTest, CredentialsThatCannotSignARequestSendNothing) {
    struct Case {
        TwitchCredentials credentials;
        AdapterError::Kind kind;
    };
    // An empty client id or token means not connected. A CR, LF or NUL in either means
    // unauthorized, because both values become header lines and such a character would break the
    // line. The NUL case gives its length, 6, since the bare literal would end after "tok".
    const Case cases[] = {
        {{"client", "", std::nullopt}, AdapterError::Kind::notConnected},
        {{"", "token", std::nullopt}, AdapterError::Kind::notConnected},
        {{"client", "tok\r\nX-Injected: 1", std::nullopt}, AdapterError::Kind::unauthorized},
        {{"client", "tok\nen", std::nullopt}, AdapterError::Kind::unauthorized},
        {{"cli\rent", "token", std::nullopt}, AdapterError::Kind::unauthorized},
        {{"client", std::string("tok\0en", 6), std::nullopt}, AdapterError::Kind::unauthorized},
    };
    for (const auto& c : cases) {
        try {
            adapter(c.credentials).fetch({twitch("a")}, kNow, {});
            ADD_FAILURE() << "expected a failure";
        } catch (const AdapterError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
    // The transport is shared by the cases, so one check at the end shows that none of them sent a
    // request.
    EXPECT_TRUE(transport->requests().empty());
}

// The adapter passes on what its provider throws, whether an AdapterError or another exception, so
// a caller can tell a signed-out account from a store that could not be read.
TEST_F(TwitchAdapterTest, AProviderErrorLeavesFetchUnchanged) {
    const TwitchAdapter signedOut(transport,
                                  []() -> TwitchCredentials { throw AdapterError::notConnected(); });
    EXPECT_EQ(test::adapterErrorOf([&] { signedOut.fetch({twitch("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    const TwitchAdapter locked(transport,
                               []() -> TwitchCredentials { throw std::runtime_error("vault locked"); });
    EXPECT_THROW(locked.fetch({twitch("a")}, kNow, {}), std::runtime_error);
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(TwitchAdapterTest, MalformedRepliesAreUnexpectedResponses) {
    const std::string goodUser =
        R"({"data":[{"id":"7","login":"a","display_name":"A","profile_image_url":""}]})";
    const std::string goodStreams = R"({"data":[]})";
    struct Case {
        const char* name;
        std::string users;
        std::string streams;
    };
    // Each case spoils one of the two replies and leaves the other good, so the failure belongs to
    // the named defect. Empty strings are accepted, as the picture address in goodUser shows, but
    // a missing key, a null or a wrong type is not.
    const Case cases[] = {
        {"users not JSON", "<html>", goodStreams},
        {"users data missing", R"({})", goodStreams},
        {"users data not an array", R"({"data":{}})", goodStreams},
        {"user without display_name", R"({"data":[{"id":"7","login":"a","profile_image_url":""}]})",
         goodStreams},
        {"user id a number", R"({"data":[{"id":7,"login":"a","display_name":"A","profile_image_url":""}]})",
         goodStreams},
        {"user is null", R"({"data":[null]})", goodStreams},
        {"stream without title", goodUser, R"({"data":[{"id":"s","user_id":"7","type":"live"}]})"},
        {"stream title null", goodUser, R"({"data":[{"id":"s","user_id":"7","title":null,"type":"live"}]})"},
        {"stream type a bool", goodUser, R"({"data":[{"id":"s","user_id":"7","title":"t","type":true}]})"},
        {"streams a bare array", goodUser, R"([])"},
    };
    for (const auto& c : cases) {
        transport->reply(kUsers, 200, c.users);
        transport->reply(kStreams, 200, c.streams);
        try {
            adapter().fetch({twitch("a")}, kNow, {});
            ADD_FAILURE() << c.name;
        } catch (const AdapterError& e) {
            EXPECT_EQ(e.kind(), AdapterError::Kind::invalidResponse) << c.name;
            EXPECT_STREQ(e.what(), "The platform returned an unexpected response.");
        }
    }
}

// The streams request is held open until it is told to stop, so fetch can only return if the 401
// from users cancels it. The error reported is the one from users, not the cancellation it caused.
TEST_F(TwitchAdapterTest, AUsersFailureStopsTheStreamsRequestInFlight) {
    const auto streams = transport->holdUntilStopped(kStreams);
    transport->reply(kUsers, 401, "");
    EXPECT_EQ(test::adapterErrorOf([&] { adapter().fetch({twitch("a")}, kNow, {}); })->kind(),
              AdapterError::Kind::unauthorized);
    // Confirms that the held request received the stop.
    EXPECT_TRUE(streams->sawStop());
}

// The whole path through libcurl to a loopback server answering with the fixture replies.
TEST(TwitchAdapterEndToEnd, ReadsFixtureRepliesThroughTheRealTransport) {
    test::LoopbackHttpServer server([](const test::LoopbackHttpServer::Request& r) {
        // When there is no query, find returns npos and substr keeps the whole target.
        const std::string path = r.target.substr(0, r.target.find('?'));
        if (path == "/helix/users")
            return test::LoopbackHttpServer::Response{
                200, {{"Content-Type", "application/json"}}, fixture("users.json")};
        if (path == "/helix/streams")
            return test::LoopbackHttpServer::Response{
                200, {{"Content-Type", "application/json"}}, fixture("streams.json")};
        // An unexpected path gets a 404, which makes the fetch fail instead of passing unnoticed.
        return test::LoopbackHttpServer::Response{404, {}, ""};
    });
    auto transport = std::make_shared<test::LoopbackRedirectTransport>(server.port());
    const TwitchAdapter adapter(transport, [] {
        return TwitchCredentials{"client-1", "token-1", std::nullopt};
    });
    const Creator dev = twitch("twitchdev"), cat = twitch("quietcat");
    const auto result = adapter.fetch({dev, cat}, kNow, {});
    EXPECT_EQ(result.at(dev.id).state, LiveState::live);
    EXPECT_EQ(result.at(dev.id).sessionID, "40952121090");
    EXPECT_EQ(result.at(cat.id).state, LiveState::offline);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two requests may arrive in either order, so each is compared with both expected targets.
    for (const auto& r : requests) {
        EXPECT_TRUE(r.target == "/helix/users?login=twitchdev&login=quietcat" ||
                    r.target == "/helix/streams?first=100&user_login=twitchdev&user_login=quietcat")
            << r.target;
        EXPECT_EQ(r.headers.at("authorization"), "Bearer token-1");
        EXPECT_EQ(r.headers.at("client-id"), "client-1");
    }
    // The adapter must still have asked for the public https addresses; only the transport leads
    // them to the local port.
    for (const auto& url : transport->originalUrls())
        EXPECT_TRUE(url.starts_with("https://api.twitch.tv/helix/")) << url;
}

} // namespace
