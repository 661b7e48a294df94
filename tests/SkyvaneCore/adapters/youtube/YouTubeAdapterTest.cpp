/*
 * Checks that one YouTube search per channel becomes a live or unknown status, and that refusals
 * and malformed replies become the right kind of error. Scripted replies are served in the order
 * they were queued, so the first one belongs to the first creator in the list. A failure on one
 * channel makes the whole fetch throw. The last tests use real sockets, one against a loopback
 * server and one against a port that refuses, to see what an error text gives away.
 */
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace skyvane;
using skyvane::test::adapterErrorOf;
using skyvane::test::ScriptedTransport;

namespace {

const std::string kSearch = "https://www.googleapis.com/youtube/v3/search";
const std::string kKey = "AIzaSy-test-key-0001";
const std::string kChannelA = "UCSJ4gkVC6NrvII8umztf0Ow";
const std::string kChannelB = "UCbbbbbbbbbbbbbbbbbbbbb2";
const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");

std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, "youtube/" + name);
}

Creator youtube(const std::string& channel) {
    return Creator::create(Uuid::random(), Platform::youtube, channel, "", true);
}

class YouTubeAdapterTest : public ::testing::Test {
protected:
    // The key is copied into the lambda because the adapter calls it later, after this function
    // has returned.
    YouTubeAdapter adapter(std::string key = kKey) {
        return YouTubeAdapter(transport, [key] { return key; });
    }
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
};

TEST_F(YouTubeAdapterTest, AsksTheSearchEndpointForOneLiveVideoPerChannel) {
    transport->reply(kSearch, 200, fixture("search-none.json"));
    const YouTubeAdapter a = adapter();
    // The interval is 1800 and the results below last 1860, so a result outlives the wait for the
    // next check by 60 seconds.
    EXPECT_EQ(a.interval(), 1800);
    EXPECT_TRUE(a.quotaBound());
    a.fetch({youtube(kChannelA)}, kNow, {});
    const auto sent = transport->requests();
    ASSERT_EQ(sent.size(), 1u);
    // The full URL is compared, so the order of the parameters counts too. The key travels in the
    // query and not in a header, so an error text that quoted the URL would reveal it.
    EXPECT_EQ(sent[0].url, kSearch + "?part=snippet&channelId=" + kChannelA +
                               "&eventType=live&type=video&maxResults=1&key=" + kKey);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].timeout, 20);
    EXPECT_TRUE(sent[0].headers.empty());
}

TEST_F(YouTubeAdapterTest, AFoundVideoIsLiveAndNoneIsUnknownNeverOffline) {
    transport->reply(kSearch, 200, fixture("search-live.json"));
    transport->reply(kSearch, 200, fixture("search-none.json"));
    const Creator a = youtube(kChannelA), b = youtube(kChannelB);
    const auto result = adapter().fetch({a, b}, kNow, {});

    Observation live = Observation::make(LiveState::live, kNow, 1860);
    live.displayName = "Lofi Channel";
    live.streamURL = "https://www.youtube.com/watch?v=jfKfPfyJRdk";
    live.title = "beats to relax/study to";
    live.sessionID = "jfKfPfyJRdk";
    EXPECT_EQ(result.at(a.id), live);

    // A search without a hit proves nothing, so the answer is unknown with a link to the channel
    // page in place of a watch link.
    Observation unknown = Observation::make(LiveState::unknown, kNow, 1860);
    unknown.streamURL = "https://www.youtube.com/channel/" + kChannelB;
    unknown.message = "No public live video found. YouTube search can be delayed or incomplete.";
    EXPECT_EQ(result.at(b.id), unknown);
}

TEST_F(YouTubeAdapterTest, OnlyTheFirstItemCounts) {
    // The first item has an id object without a videoId, which is well formed and counts as no
    // video. The second item has one but must not be taken in its place.
    transport->reply(kSearch, 200, R"({"items":[
        {"id":{"kind":"youtube#channel","channelId":"UCx"},"snippet":{"title":"t","channelTitle":"c"}},
        {"id":{"videoId":"later"},"snippet":{"title":"t2","channelTitle":"c"}}]})");
    const Creator a = youtube(kChannelA);
    EXPECT_EQ(adapter().fetch({a}, kNow, {}).at(a.id).state, LiveState::unknown);
}

TEST_F(YouTubeAdapterTest, TheWatchLinkCarriesTheVideoIDAsGiven) {
    struct Case {
        std::string videoID;
        std::optional<std::string> link;
    };
    // The id is appended without percent-encoding, so the & and # of the first case stay as they
    // are. A space, a control character, a non-ASCII letter or a backslash costs the link, but the
    // status stays live and sessionID keeps the raw value.
    const Case cases[] = {
        {"ab&list=x#y", "https://www.youtube.com/watch?v=ab&list=x#y"},
        {"a b", std::nullopt}, // no URL once appended: no link, still live
        {"a\x01b", std::nullopt},
        {"jf\xC3\xA9", std::nullopt}, // a link SafeLink would refuse to open is not kept
        {"a\\b", std::nullopt},
    };
    for (const auto& c : cases) {
        const nlohmann::json item = {{"id", {{"videoId", c.videoID}}},
                                     {"snippet", {{"title", "t"}, {"channelTitle", "c"}}}};
        // json::array makes it certain that the single item ends up inside a list; a braced list
        // with one element can be taken for the element itself.
        transport->reply(kSearch, 200, nlohmann::json({{"items", nlohmann::json::array({item})}}).dump());
        const Creator a = youtube(kChannelA);
        const Observation o = adapter().fetch({a}, kNow, {}).at(a.id);
        EXPECT_EQ(o.state, LiveState::live) << c.videoID;
        EXPECT_EQ(o.streamURL, c.link) << c.videoID;
        EXPECT_EQ(o.sessionID, c.videoID);
    }
}

TEST_F(YouTubeAdapterTest, TheKeyIsReadFirstAndAnEmptyOneIsNotConnected) {
    // The empty creator list reveals the order: the key is asked for before the list is looked at,
    // so a missing key is reported even when there is nothing to check.
    EXPECT_EQ(adapterErrorOf([&] { adapter("").fetch({}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    EXPECT_TRUE(adapter().fetch({}, kNow, {}).empty());
    const YouTubeAdapter missing(transport, []() -> std::string { throw AdapterError::notConnected(); });
    EXPECT_EQ(adapterErrorOf([&] { missing.fetch({youtube(kChannelA)}, kNow, {}); })->kind(),
              AdapterError::Kind::notConnected);
    const YouTubeAdapter locked(transport, []() -> std::string { throw std::runtime_error("vault locked"); });
    EXPECT_THROW(locked.fetch({youtube(kChannelA)}, kNow, {}), std::runtime_error);
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(YouTubeAdapterTest, RefusalsAndQuotaAnswersBecomeTheirErrors) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        AdapterError::Kind kind;
        double resetSeconds; // rateLimited only
    };
    // Builds an error body in which the reason alone varies, since under a 403 that is what
    // separates a quota answer from a refused key.
    const auto reason = [](const char* r) {
        return std::string(R"({"error":{"code":403,"message":"m","errors":[{"domain":"d","reason":")") + r +
               R"(","message":"m"}]}})";
    };
    // Rate limiting needs both a 403 and one of the four reasons. The same quotaExceeded on a 400
    // is a plain service error, and a 403 with no body means the key is refused. The reset time is
    // the time of the pass plus 1800 seconds: 12:30 for a check at 12:00.
    const Case cases[] = {
        {"quotaExceeded", 403, fixture("quota-exceeded.json"), AdapterError::Kind::rateLimited, 1800},
        {"rateLimitExceeded", 403, reason("rateLimitExceeded"), AdapterError::Kind::rateLimited, 1800},
        {"dailyLimitExceeded", 403, reason("dailyLimitExceeded"), AdapterError::Kind::rateLimited, 1800},
        {"userRateLimitExceeded", 403, reason("userRateLimitExceeded"), AdapterError::Kind::rateLimited,
         1800},
        {"forbidden key", 403, fixture("key-forbidden.json"), AdapterError::Kind::unauthorized, 0},
        {"403 without a body", 403, "", AdapterError::Kind::unauthorized, 0},
        {"quota reason on a 400", 400, reason("quotaExceeded"), AdapterError::Kind::service, 0},
    };
    for (const auto& c : cases) {
        transport->reply(kSearch, c.status, c.body);
        const auto error = adapterErrorOf([&] { adapter().fetch({youtube(kChannelA)}, kNow, {}); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        if (c.kind == AdapterError::Kind::rateLimited) {
            EXPECT_EQ(error->resetAt(), addSeconds(kNow, c.resetSeconds)) << c.name;
            EXPECT_STREQ(error->what(),
                         "The platform rate limit was reached. Checks will resume automatically.");
        }
    }
}

TEST_F(YouTubeAdapterTest, ASecondChannelRefusedDropsTheFirstChannelsResult) {
    // The first channel gets a live video, yet the refusal of the second ends the pass, and the
    // caller receives an error instead of partial results. The count of two requests confirms that
    // the first channel was asked.
    transport->reply(kSearch, 200, fixture("search-live.json"));
    transport->reply(kSearch, 403, fixture("key-forbidden.json"));
    EXPECT_EQ(adapterErrorOf([&] {
                  adapter().fetch({youtube(kChannelA), youtube(kChannelB)}, kNow, {});
              })->kind(),
              AdapterError::Kind::unauthorized);
    EXPECT_EQ(transport->requests().size(), 2u);
}

TEST_F(YouTubeAdapterTest, MalformedRepliesAreUnexpectedResponses) {
    // A missing or null items list is a broken reply, not a search without hits. Beside a videoId,
    // title and channelTitle must both be strings. id must be an object; its videoId may be
    // absent, as the test of the first item shows, but not a number.
    const char* cases[] = {
        R"({})",
        R"({"items":null})",
        R"({"items":[{"id":{"videoId":"v"}}]})",
        R"({"items":[{"id":{"videoId":"v"},"snippet":{"title":"t"}}]})",
        R"({"items":[{"id":{"videoId":"v"},"snippet":{"title":"t","channelTitle":null}}]})",
        R"({"items":[{"id":{"videoId":"v"},"snippet":{"channelTitle":"c"}}]})",
        R"({"items":[{"id":{"videoId":"v"},"snippet":{"title":null,"channelTitle":"c"}}]})",
        R"({"items":[{"id":"v","snippet":{"title":"t","channelTitle":"c"}}]})",
        R"({"items":[{"id":{"videoId":7},"snippet":{"title":"t","channelTitle":"c"}}]})",
        R"({"items":[{"snippet":{"title":"t","channelTitle":"c"}}]})",
        "not json",
    };
    for (const char* body : cases) {
        transport->reply(kSearch, 200, body);
        const auto error = adapterErrorOf([&] { adapter().fetch({youtube(kChannelA)}, kNow, {}); });
        ASSERT_TRUE(error) << body;
        EXPECT_EQ(error->kind(), AdapterError::Kind::invalidResponse) << body;
    }
}

TEST(YouTubeAdapterEndToEnd, ReadsFixtureRepliesThroughTheRealTransport) {
    test::LoopbackHttpServer server([](const test::LoopbackHttpServer::Request& r) {
        // The reply is picked by channel id, not by turn. The check of requests[1] below still
        // needs the channels to be asked in list order.
        const bool first = r.target.find("channelId=" + kChannelA) != std::string::npos;
        return test::LoopbackHttpServer::Response{200,
                                                  {{"Content-Type", "application/json; charset=UTF-8"}},
                                                  fixture(first ? "search-live.json" : "search-none.json")};
    });
    auto transport = std::make_shared<test::LoopbackRedirectTransport>(server.port());
    const YouTubeAdapter adapter(transport, [] { return kKey; });
    const Creator a = youtube(kChannelA), b = youtube(kChannelB);
    const auto result = adapter.fetch({a, b}, kNow, {});
    EXPECT_EQ(result.at(a.id).sessionID, "jfKfPfyJRdk");
    EXPECT_EQ(result.at(b.id).state, LiveState::unknown);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/youtube/v3/search?part=snippet&channelId=" + kChannelB +
                                      "&eventType=live&type=video&maxResults=1&key=" + kKey);
    // rfind from position 0 can match only at the front, so this tests that the URL the adapter
    // asked for starts with the search endpoint.
    EXPECT_EQ(transport->originalUrls()[0].rfind(kSearch, 0), 0u);
}

// A loopback port that refuses connections for as long as this lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address holds port 0, which lets the system choose a free port; getsockname
        // then overwrites addr with the one chosen.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname takes the buffer size from here and writes the used size back, so this has
        // to be a variable.
        socklen_t length = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        // sin_port is in network byte order and must be converted before it serves as a plain
        // number.
        m_port = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    // A copy would hold the same descriptor, and the first destructor to run would release the
    // port while the other object still reported it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(YouTubeAdapterEndToEnd, NoErrorTextNamesTheKeyOrTheAddress) {
    // Has to live through the fetch, since its destructor gives the port back and another program
    // could then listen there.
    const RefusingPort refusing;
    const YouTubeAdapter adapter(std::make_shared<test::LoopbackRedirectTransport>(refusing.port()),
                                 [] { return kKey; });
    try {
        adapter.fetch({youtube(kChannelA)}, kNow, {});
        // FAIL returns from the test rather than throwing, so the catch block sees just the error
        // from fetch.
        FAIL() << "expected a failure";
    } catch (const std::exception& e) {
        // The request URL contains the key and the host, and a failed connection concerns the
        // loopback address and port, so the text is searched for each of them separately.
        const std::string text = e.what();
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
        EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
        EXPECT_EQ(text.find(std::to_string(refusing.port())), std::string::npos) << text;
        EXPECT_EQ(text.find("googleapis"), std::string::npos) << text;
    }
}

} // namespace
