/*
 * Checks how FacebookAdapter turns live-video replies into one Observation per creator. Most tests
 * queue a reply for a page, call fetch with a fixed time, and compare the result stored under the
 * creator's id; the last one sends real HTTP to a loopback server. Problems with a token, a reply
 * or the connection stay with the page they belong to. A rate limit is different: it throws and
 * ends the whole fetch.
 */
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::ScriptedTransport;

namespace {

const std::string kPageA = "1234567890";
const std::string kPageB = "2233445566";
// Passed to fetch as the current time, so the start times in the tables below are past or future
// by fixed amounts, whenever the tests run.
const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");

// The endpoint without its query, which is the form replies are scripted under.
std::string liveVideos(const std::string& page) {
    return "https://graph.facebook.com/v26.0/" + page + "/live_videos";
}
std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "facebook/" + name);
}

Creator page(const std::string& handle) {
    return Creator::create(Uuid::random(), Platform::facebook, handle, "", true);
}

// Builds one video object and leaves out the start time or permalink when the pointer is null, so
// a missing field can be told from one of the wrong type. For example, id 18 with status LIVE and
// no start gives {"id":"18","status":"LIVE","title":"Show 18"}. Values are not escaped, so they
// must not contain quotes.
std::string video(const std::string& id, const std::string& status, const char* start,
                  const char* permalink = nullptr) {
    std::string v = R"({"id":")" + id + R"(","status":")" + status + "\"";
    if (start)
        v += std::string(R"(,"broadcast_start_time":")") + start + "\"";
    if (permalink)
        v += std::string(R"(,"permalink_url":")") + permalink + "\"";
    return v + R"(,"title":"Show )" + id + "\"}";
}

// Builds the full expected result for a page that is not live: the link falls back to the profile
// and there is no title or session. It serves unknown and unsupported as well as errors. Tests
// compare whole observations, so a change to any field in the adapter shows up here.
Observation failure(const Creator& c, LiveState state, const std::string& message) {
    Observation o = Observation::make(state, kNow, 180);
    o.streamURL = c.profileURL();
    o.message = message;
    return o;
}

class FacebookAdapterTest : public ::testing::Test {
protected:
    // The token is captured by value because the lambda outlives this call inside the returned
    // adapter. Each token request is logged in askedFor, which lets tests prove that a page was
    // skipped before its token was needed.
    FacebookAdapter adapter(std::string token = "page-token") {
        return FacebookAdapter(transport, [this, token](const std::string& pageID) {
            askedFor.push_back(pageID);
            return token;
        });
    }
    // Queues exactly one reply for the one fetch it makes, so it can be called repeatedly in a
    // loop without replies piling up.
    Observation checkOne(const std::string& body, int status = 200) {
        transport->reply(liveVideos(kPageA), status, body);
        const Creator c = page(kPageA);
        return adapter().fetch({c}, kNow, {}).at(c.id);
    }
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::vector<std::string> askedFor;
};

TEST_F(FacebookAdapterTest, AsksForThePagesOwnLiveVideosWithItsToken) {
    transport->reply(liveVideos(kPageA), 200, fixture("live-videos.json"));
    const Creator c = page(kPageA);
    const Observation o = adapter().fetch({c}, kNow, {}).at(c.id);

    const auto sent = transport->requests();
    // Stops the test here if the count is wrong, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u);
    // Compared as one string, so parameter order and encoding count too. Decoded, broadcast_status
    // is ["LIVE"].
    EXPECT_EQ(sent[0].url, liveVideos(kPageA) +
                               "?fields=id%2Cstatus%2Cbroadcast_start_time%2Ctitle%2Cpermalink_url"
                               "&broadcast_status=%5B%22LIVE%22%5D&source=owner&limit=100");
    EXPECT_EQ(sent[0].headers,
              (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer page-token"}}));
    EXPECT_EQ(askedFor, std::vector<std::string>{kPageA});

    Observation live = Observation::make(LiveState::live, kNow, 180);
    live.streamURL = "https://www.facebook.com/watch/live/?v=10158000000000001";
    live.title = "Morning sale";
    live.sessionID = "10158000000000001";
    live.message = "Live broadcast confirmed by Facebook.";
    EXPECT_EQ(o, live);
}

// A handle that is not a number cannot be checked and gets unsupported, while even the single
// digit 1 counts as a page ID. An empty video list gives unknown, not an offline state.
TEST_F(FacebookAdapterTest, AProfileHandleIsAShortcutWithoutTokenOrRequest) {
    const Creator named = page("some.page"), empty = page("1");
    transport->reply(liveVideos("1"), 200, fixture("no-live-videos.json"));
    const auto result = adapter().fetch({named, empty}, kNow, {});
    EXPECT_EQ(result.at(named.id),
              failure(named, LiveState::unsupported,
                      "Saved profile. Live checks currently require a connected Facebook Page."));
    EXPECT_EQ(result.at(empty.id), failure(empty, LiveState::unknown,
                                           "No active broadcast confirmed within this connection’s access."));
    // Only the numeric page caused a token request.
    EXPECT_EQ(askedFor, std::vector<std::string>{"1"});
    EXPECT_TRUE(adapter().fetch({}, kNow, {}).empty());
}

// Videos are tried in reply order, and the first with a live status and a start after the epoch
// and not later than now decides. Offsets are applied first: 13:30+02:00 is 11:30Z and
// 06:59:59-0500 is 11:59:59Z, both past, and a start equal to now counts. Once a video passes, its
// ID is final: 2a is not numeric, so the page is unknown even though 21 follows.
TEST_F(FacebookAdapterTest, TheFirstVideoLiveNowAndStartedInThePastDecides) {
    struct Case {
        const char* name;
        std::string videos;
        std::optional<std::string> session;
        // A permalink is used only if it is an absolute Facebook link; a relative one or one on
        // another site falls back to the profile without affecting the live state.
        std::optional<std::string> link; // when live; the profile otherwise
    };
    const char* fb = "https://www.facebook.com/page/videos/1/";
    const Case cases[] = {
        {"LIVE_NOW", video("11", "LIVE_NOW", "2026-01-01T11:00:00+0000", fb), "11", fb},
        {"LIVE with a colon offset", video("12", "LIVE", "2026-01-01T13:30:00+02:00"), "12", std::nullopt},
        {"Z", video("13", "LIVE", "2026-01-01T12:00:00Z"), "13", std::nullopt},
        {"negative offset", video("14", "LIVE", "2026-01-01T06:59:59-0500"), "14", std::nullopt},
        {"another status", video("15", "SCHEDULED_LIVE", "2026-01-01T11:00:00+0000"), std::nullopt,
         std::nullopt},
        {"one second after now, then a good one",
         video("16", "LIVE", "2026-01-01T12:00:01+0000") + "," +
             video("17", "LIVE", "2026-01-01T11:00:00+0000"),
         "17", std::nullopt},
        {"no start time", video("18", "LIVE", nullptr), std::nullopt, std::nullopt},
        {"not a date", video("19", "LIVE", "yesterday"), std::nullopt, std::nullopt},
        {"the epoch itself", video("20", "LIVE", "1970-01-01T00:00:00+0000"), std::nullopt, std::nullopt},
        {"a first passing ID with letters hides later ones",
         video("2a", "LIVE", "2026-01-01T11:00:00Z") + "," + video("21", "LIVE", "2026-01-01T11:00:00Z"),
         std::nullopt, std::nullopt},
        {"a relative permalink", video("22", "LIVE", "2026-01-01T11:00:00Z", "/page/videos/22/"), "22",
         std::nullopt},
        {"another site's permalink", video("23", "LIVE", "2026-01-01T11:00:00Z", "https://evil.example/x"),
         "23", std::nullopt},
    };
    for (const auto& c : cases) {
        const Observation o = checkOne(R"({"data":[)" + c.videos + "]}");
        EXPECT_EQ(o.sessionID, c.session) << c.name;
        EXPECT_EQ(o.state, c.session ? LiveState::live : LiveState::unknown) << c.name;
        EXPECT_EQ(o.streamURL, c.link.value_or("https://www.facebook.com/" + kPageA)) << c.name;
    }
}

// A start time the clock cannot hold has not passed: that video is skipped, never wrapped into a
// past moment (2560 once read as live), and the rest of the reply still counts.
TEST_F(FacebookAdapterTest, AStartTimeTheClockCannotHoldSkipsThatVideoOnly) {
    // A valid live video placed after the odd one: getting session 39 proves that the odd one was
    // skipped and the scan went on.
    const std::string later = video("39", "LIVE_NOW", "2026-01-01T11:00:00Z");
    const struct {
        std::string videos;
        std::optional<std::string> session;
    } cases[] = {
        {video("30", "LIVE", "2560-01-01T00:00:00+0000"), std::nullopt},
        {video("30", "LIVE", "2560-01-01T00:00:00+0000") + "," + later, "39"},
        {video("31", "LIVE_NOW", "1600-01-01T00:00:00Z") + "," + later, "39"},
        {video("32", "LIVE", "2262-04-11T23:47:17Z") + "," + later, "39"},
        {video("33", "LIVE", "1677-09-21T00:13:43+00:01") + "," + later, "39"},
        {video("38", "LIVE", "0000-01-01T00:00:00Z") + "," + later, "39"},
        {video("34", "LIVE", "2026-01-01T11:00:00Z") + "," + video("35", "LIVE", "9999-12-31T23:59:59Z"),
         "34"},
        // Inside the clock's range but not before now, or not after the epoch: never started either.
        {video("36", "LIVE", "2262-04-11T23:47:16Z") + "," + later, "39"},
        {video("37", "LIVE", "1677-09-21T00:12:44Z") + "," + later, "39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videos);
        const Observation o = checkOne(R"({"data":[)" + c.videos + "]}");
        const auto& session = c.session;
        EXPECT_EQ(o.sessionID, session);
        EXPECT_EQ(o.state, session ? LiveState::live : LiveState::unknown);
        EXPECT_EQ(o.message, session ? "Live broadcast confirmed by Facebook."
                                     : "No active broadcast confirmed within this connection’s access.");
    }
}

// An error object in the body is judged before the HTTP status: code 190 means notConnected even
// on a 200, and code 100 on a 400 gives the general message, not one naming the status. Only
// without such a body does the status decide. A field of the wrong type fails the page's whole
// reply, whereas a missing start time merely skips that video.
TEST_F(FacebookAdapterTest, GraphErrorsAndStatusesBecomeThatPagesResult) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        LiveState state;
        std::string message;
    };
    const std::string refused = "Access expired or was denied. Reconnect in Settings.";
    const std::string unexpected = "The platform returned an unexpected response.";
    const Case cases[] = {
        {"code 190 on a 200", 200, R"({"error":{"code":190}})", LiveState::notConnected, refused},
        {"code 190 on a 400", 400, fixture("error-190.json"), LiveState::notConnected, refused},
        {"code 10", 400, R"({"error":{"code":10}})", LiveState::notConnected, refused},
        {"code 200", 403, R"({"error":{"code":200}})", LiveState::notConnected, refused},
        {"code 102", 400, R"({"error":{"code":102}})", LiveState::notConnected, refused},
        {"another code", 400, R"({"error":{"code":100}})", LiveState::error, unexpected},
        {"401 without a Graph body", 401, "", LiveState::notConnected, refused},
        {"500 without a Graph body", 500, "oops", LiveState::error,
         "The platform could not complete the check (HTTP 500)."},
        {"200 that is not JSON", 200, "<html></html>", LiveState::error, unexpected},
        {"neither error nor page", 200, R"({"videos":[]})", LiveState::error, unexpected},
        {"video without status", 200, R"({"data":[{"id":"1"}]})", LiveState::error, unexpected},
        {"video id a number", 200, R"({"data":[{"id":1,"status":"LIVE"}]})", LiveState::error, unexpected},
        {"title not a string", 200, R"({"data":[{"id":"1","status":"LIVE","title":3}]})", LiveState::error,
         unexpected},
        {"start time not a string", 200, R"({"data":[{"id":"1","status":"LIVE","broadcast_start_time":1}]})",
         LiveState::error, unexpected},
        {"permalink not a string", 200, R"({"data":[{"id":"1","status":"LIVE","permalink_url":{}}]})",
         LiveState::error, unexpected},
        {"code not a number", 200, R"({"error":{"code":"190"}})", LiveState::error, unexpected},
    };
    for (const auto& c : cases) {
        const Creator p = page(kPageA);
        transport->reply(liveVideos(kPageA), c.status, c.body);
        EXPECT_EQ(adapter().fetch({p}, kNow, {}).at(p.id), failure(p, c.state, c.message)) << c.name;
    }
}

// These codes throw instead of filling in a result, so the caller gets nothing for the first page
// either, although its reply shows a live video. The reset time is 300 seconds after the time
// passed in, here 12:05:00Z.
TEST_F(FacebookAdapterTest, AGraphRateLimitCodeFailsTheWholeCheck) {
    for (int code : {4, 17, 32, 613}) {
        transport->reply(liveVideos(kPageA), 200, fixture("live-videos.json"));
        transport->reply(liveVideos(kPageB), 400, R"({"error":{"code":)" + std::to_string(code) + "}}");
        try {
            adapter().fetch({page(kPageA), page(kPageB), page("3344556677")}, kNow, {});
            // Reached only if fetch returns normally. It records the failure without leaving the
            // loop, so the remaining codes still run.
            ADD_FAILURE() << code;
        } catch (const AdapterError& e) {
            EXPECT_EQ(e.kind(), AdapterError::Kind::rateLimited) << code;
            EXPECT_EQ(e.resetAt(), addSeconds(kNow, 300));
        }
    }
}

// An empty token means never connected, while one with line breaks is treated as refused, because
// it cannot form a single Authorization header. Both are settled before a request is sent.
TEST_F(FacebookAdapterTest, TokenAndTransportProblemsStayWithTheirPage) {
    const Creator p = page(kPageA);
    EXPECT_EQ(adapter("").fetch({p}, kNow, {}).at(p.id),
              failure(p, LiveState::notConnected, "Connect this platform in Settings."));
    EXPECT_EQ(adapter("tok\r\nX-Evil: 1").fetch({p}, kNow, {}).at(p.id),
              failure(p, LiveState::notConnected, "Access expired or was denied. Reconnect in Settings."));
    // An AdapterError from the provider keeps its meaning, here notConnected.
    const FacebookAdapter missing(
        transport, [](const std::string&) -> std::string { throw AdapterError::notConnected(); });
    EXPECT_EQ(missing.fetch({p}, kNow, {}).at(p.id).state, LiveState::notConnected);
    // Other exceptions become a general error, and their text, here vault locked, does not reach
    // the observation.
    const FacebookAdapter locked(
        transport, [](const std::string&) -> std::string { throw std::runtime_error("vault locked"); });
    EXPECT_EQ(locked.fetch({p}, kNow, {}).at(p.id),
              failure(p, LiveState::error, "Facebook could not complete this check."));
    // Covers all four fetches above: without a usable token nothing goes out.
    EXPECT_TRUE(transport->requests().empty());

    const Creator q = page(kPageB);
    // Makes only the first page time out; the second must still come back live from the same
    // fetch.
    transport->step(liveVideos(kPageA), [](const HTTPRequest&, std::stop_token) -> HTTPReply {
        throw TransportError(TransportError::Kind::timedOut, "The request timed out.");
    });
    transport->reply(liveVideos(kPageB), 200, fixture("live-videos.json"));
    const auto result = adapter().fetch({p, q}, kNow, {});
    EXPECT_EQ(result.at(p.id), failure(p, LiveState::error, "Facebook could not complete this check."));
    EXPECT_EQ(result.at(q.id).state, LiveState::live);
}

// Sends both pages through real sockets, with the server choosing its reply by request path. A
// live page and a refused one in a single fetch must keep their own results.
TEST(FacebookAdapterEndToEnd, ReadsFixtureRepliesThroughTheRealTransport) {
    test::LoopbackHttpServer server([](const test::LoopbackHttpServer::Request& r) {
        if (r.target.starts_with("/v26.0/" + kPageA + "/live_videos?"))
            return test::LoopbackHttpServer::Response{
                200, {{"Content-Type", "application/json"}}, fixture("live-videos.json")};
        if (r.target.starts_with("/v26.0/" + kPageB + "/live_videos?"))
            return test::LoopbackHttpServer::Response{400, {}, fixture("error-190.json")};
        return test::LoopbackHttpServer::Response{404, {}, ""};
    });
    auto transport = std::make_shared<test::LoopbackRedirectTransport>(server.port());
    // The token contains the page ID, so the header check below can tell whether each page was
    // asked with its own token.
    const FacebookAdapter adapter(transport, [](const std::string& id) { return "token-" + id; });
    const Creator a = page(kPageA), b = page(kPageB);
    const auto result = adapter.fetch({a, b}, kNow, {});
    EXPECT_EQ(result.at(a.id).state, LiveState::live);
    EXPECT_EQ(result.at(a.id).sessionID, "10158000000000001");
    EXPECT_EQ(result.at(b.id).state, LiveState::notConnected);
    const auto requests = server.requests();
    // Must hold before requests[1] is read. That entry belongs to the second page, so requests are
    // expected in the order of the creators passed in.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer token-" + kPageB);
    // The transport redirects to the local port but keeps the URL the adapter asked for; rfind
    // with position 0 returning 0 means that URL starts with the real endpoint.
    EXPECT_EQ(transport->originalUrls()[0].rfind(liveVideos(kPageA) + "?", 0), 0u);
}

} // namespace
