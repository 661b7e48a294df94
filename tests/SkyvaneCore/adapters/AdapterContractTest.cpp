// What every HTTP adapter promises the engine, one row per adapter: a refusing status fails the
// whole check with its error, a stopped pass ends with the cancellation and sends nothing more, the
// stop reaches the request in flight, and a reply past the size limit is never read.
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"
#include "SkyvaneCore/adapters/kick/KickAdapter.h"
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"
#include "SkyvaneCore/adapters/whatnot/WhatnotSellerAdapter.h"
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackRedirectTransport.h"
#include "tests/support/ScriptedTransport.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

using namespace skyvane;
using skyvane::test::adapterErrorOf;
using skyvane::test::ScriptedTransport;

namespace {

const TimePoint kNow = *parseIsoDate("2026-01-01T12:00:00Z");
// These texts are compared word for word with what the adapters produce, so a new wording there
// has to be repeated here.
const std::string kUnexpected = "The platform returned an unexpected response.";
const std::string kRateLimited = "The platform rate limit was reached. Checks will resume automatically.";
const std::string kNotFound = "Creator not found. Check the username or channel ID.";

using Headers = std::vector<std::pair<std::string, std::string>>;
using Server = test::LoopbackHttpServer;

// One scripted answer for an endpoint; script() hands it to the transport.
struct Reply {
    std::string endpoint;
    int status;
    std::string body;
};

// Where in a pass a reply fails: the replies scripted first, then the endpoint of the failing one.
struct FailurePoint {
    // Used only in failure messages, to tell which point of the pass went wrong.
    const char* name;
    std::vector<Reply> first;
    // May be an endpoint that also occurs in first; the earlier replies are then used up before
    // the failing one.
    std::string endpoint;
};

struct StatusCase {
    int status;
    AdapterError::Kind kind;
    // Empty means that the reset time isn't checked, even for a 429, as in the Kick row.
    std::optional<double> resetSeconds; // after kNow; checked where the row says when the reset is
};

// One request held until the pass stops, while the others are answered.
struct InFlight {
    // The endpoint whose request gets no answer until the stop.
    std::string held;
    std::vector<Reply> answered;
};

// One row of the table: how to build an adapter, followed by the input and the expected outcome of
// each test, in the order of the tests. The test bodies have no branch for a particular adapter,
// so what differs between adapters belongs in a field here.
struct AdapterContract {
    const char* name;
    Platform platform;
    // The adapter with a valid secret, over the given transport.
    std::function<std::unique_ptr<PlatformAdapter>(std::shared_ptr<const HTTPTransport>)> make;

    // Refusing statuses: each case at each failure point, with failureHeaders on the failing reply.
    std::vector<std::string> statusHandles;
    // Each point is combined with each entry of statuses: two points and four statuses make eight
    // checks for Twitch.
    std::vector<FailurePoint> failurePoints;
    // Sent with every failing status of the row, not just with the 429.
    Headers failureHeaders;
    std::vector<StatusCase> statuses;

    // A pass stopped while its first request is answered (stopReply, which may throw instead), the
    // other replies that pass may ask for, and the requests that went out by then.
    std::vector<std::string> cancelHandles;
    // The endpoint whose answer brings the stop. The request to it has already gone out and is
    // part of sentBeforeStop.
    std::string stopAt;
    std::function<HTTPReply()> stopReply;
    std::vector<Reply> otherReplies;
    // An exact count, so a request too few fails the test just as one too many does.
    std::size_t sentBeforeStop;

    // Each request in turn held in flight; the requests each such pass sent.
    std::vector<std::string> inFlightHandles;
    std::vector<InFlight> inFlight;
    // Holds for each entry of inFlight. Twitch has 2 because its users and streams requests are
    // out together, whichever is held; the other rows have 1, as nothing more goes out while the
    // first request waits.
    std::size_t sentInFlight;

    // A reply of exactly the given size (the limit, or one byte past it) for the one creator.
    std::string sizeHandle;
    // Called for each request the server receives. It gets the request so that a row with several
    // endpoints can pad just one of them.
    std::function<Server::Response(const Server::Request&, std::size_t)> sizedReply;
    // Makes its own expectations on the creator's observation; the test adds none.
    std::function<void(const Observation&)> atLimit;
    // The creator's result past the limit; none when the whole check fails instead.
    std::function<std::optional<Observation>(const Creator&)> pastLimit;
};

// Googletest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const AdapterContract& row, std::ostream* out) {
    *out << row.name;
}

std::string fixture(const std::string& name) {
    return test::fixtureText(SKYVANE_FIXTURES, name);
}

Server::Response json(std::string body) {
    return {200, {{"Content-Type", "application/json"}}, std::move(body)};
}

// Keeps the order of the handles. Each call makes new random ids, so a result has to be looked up
// with the creator that was passed to fetch.
std::vector<Creator> creators(Platform platform, const std::vector<std::string>& handles) {
    std::vector<Creator> out;
    for (const auto& handle : handles)
        out.push_back(Creator::create(Uuid::random(), platform, handle, "", true));
    return out;
}

// Queues the replies in the given order, which matters when several are for the same endpoint.
void script(ScriptedTransport& transport, const std::vector<Reply>& replies) {
    for (const auto& r : replies)
        transport.reply(r.endpoint, r.status, r.body);
}

// No creator of the watchlist without a result: the check as a whole is what failed.
auto wholeCheckFails() {
    // The empty value tells the size test to expect a thrown AdapterError in place of an
    // observation.
    return [](const Creator&) { return std::optional<Observation>(); };
}

const std::string kTwitchUsers = "https://api.twitch.tv/helix/users";
const std::string kTwitchStreams = "https://api.twitch.tv/helix/streams";
const std::string kKickChannels = "https://api.kick.com/public/v1/channels";
const std::string kYouTubeSearch = "https://www.googleapis.com/youtube/v3/search";
const std::string kYouTubeChannelA = "UCSJ4gkVC6NrvII8umztf0Ow";
const std::string kYouTubeChannelB = "UCbbbbbbbbbbbbbbbbbbbbb2";
const std::string kFacebookPageA = "1234567890";
const std::string kFacebookPageB = "2233445566";
const std::string kWhatnotGraphQL = "https://api.whatnot.com/seller-api/graphql";
// A valid reply without entries, not a failure. An adapter that reads it gives a result for the
// creator, such as kNotFound for Twitch and Kick.
const std::string kEmptyData = R"({"data":[]})";

// Each page has an endpoint of its own, so a test can refuse, hold or stop at the request for one
// page.
std::string facebookLiveVideos(const std::string& page) {
    return "https://graph.facebook.com/v26.0/" + page + "/live_videos";
}

// A page of the account "CardBarn" with the given edges; hasNextPage points at the cursor "c1".
std::string whatnotPage(const std::string& edges, bool hasNext) {
    // The edges are spliced in as raw JSON and may be empty. With hasNext true a further request
    // is needed: the status row uses that to fail on the second page, the cancellation row to show
    // that the second page is no longer asked for.
    return R"({"data":{"me":{"username":"CardBarn","displayName":"Card Barn"},"livestreams":{"pageInfo":)" +
           std::string(hasNext ? R"({"endCursor":"c1","hasNextPage":true})" : R"({"hasNextPage":false})") +
           R"(,"edges":[)" + edges + "]}}}";
}

std::vector<std::string> twitchLogins(int count) {
    std::vector<std::string> out;
    // Distinct names, user0 to user149 for a count of 150, so the number of batches doesn't depend
    // on how duplicates are treated.
    for (int i = 0; i < count; ++i)
        out.push_back("user" + std::to_string(i));
    return out;
}

// Designated initialisers must follow the order in which the fields are declared. A function field
// left out would be an empty std::function, which throws when it is called.
std::vector<AdapterContract> contracts() {
    const auto unauthorized = AdapterError::Kind::unauthorized, rateLimited = AdapterError::Kind::rateLimited,
               service = AdapterError::Kind::service;
    return {
        {.name = "Twitch",
         .platform = Platform::twitch,
         .make =
             [](std::shared_ptr<const HTTPTransport> http) {
                 // This row and the others always supply a secret, so a missing one can't be the
                 // cause of a failure.
                 return std::make_unique<TwitchAdapter>(std::move(http), [] {
                     return TwitchCredentials{"client-1", "token-1", std::nullopt};
                 });
             },
         .statusHandles = {"a"},
         .failurePoints = {{"users", {{kTwitchStreams, 200, kEmptyData}}, kTwitchUsers},
                           {"streams", {{kTwitchUsers, 200, kEmptyData}}, kTwitchStreams}},
         .failureHeaders = {{"Retry-After", "30"}},
         .statuses =
             {{401, unauthorized, {}}, {403, unauthorized, {}}, {429, rateLimited, 30}, {503, service, {}}},
         // 150 logins are two batches; the stop comes with the first batch's users reply.
         .cancelHandles = twitchLogins(150),
         .stopAt = kTwitchUsers,
         .stopReply = [] { return HTTPReply::make(kEmptyData, 200, {}); },
         .otherReplies = {{kTwitchStreams, 200, kEmptyData}},
         .sentBeforeStop = 2,
         .inFlightHandles = {"a"},
         .inFlight = {{kTwitchUsers, {{kTwitchStreams, 200, kEmptyData}}},
                      {kTwitchStreams, {{kTwitchUsers, 200, kEmptyData}}}},
         .sentInFlight = 2,
         .sizeHandle = "a",
         // Only the users reply is padded; the streams reply stays small.
         .sizedReply =
             [](const Server::Request& r, std::size_t size) {
                 // The target has no host, just the path and the query; the prefix up to the
                 // question mark tells the users request from the streams request.
                 return json(test::paddedJson(kEmptyData, r.target.starts_with("/helix/users?") ? size : 0));
             },
         .atLimit = [](const Observation& o) { EXPECT_EQ(o.message, kNotFound); },
         .pastLimit = wholeCheckFails()},

        {.name = "YouTube",
         .platform = Platform::youtube,
         .make =
             [](std::shared_ptr<const HTTPTransport> http) {
                 return std::make_unique<YouTubeAdapter>(std::move(http),
                                                         [] { return std::string("AIzaSy-test-key-0001"); });
             },
         .statusHandles = {kYouTubeChannelA},
         .failurePoints = {{"search", {}, kYouTubeSearch}},
         .failureHeaders = {},
         // Without a Retry-After the quota's pause is five minutes.
         .statuses = {{401, unauthorized, {}}, {429, rateLimited, 300}, {500, service, {}}},
         .cancelHandles = {kYouTubeChannelA, kYouTubeChannelB},
         .stopAt = kYouTubeSearch,
         .stopReply = [] { return HTTPReply::make(fixture("youtube/search-none.json"), 200, {}); },
         .otherReplies = {},
         .sentBeforeStop = 1,
         .inFlightHandles = {kYouTubeChannelA, kYouTubeChannelB},
         .inFlight = {{kYouTubeSearch, {}}},
         .sentInFlight = 1,
         .sizeHandle = kYouTubeChannelA,
         .sizedReply = [](const Server::Request&,
                          std::size_t size) { return json(test::paddedJson(R"({"items":[]})", size)); },
         .atLimit = [](const Observation& o) { EXPECT_EQ(o.state, LiveState::unknown); },
         .pastLimit = wholeCheckFails()},

        {.name = "Kick",
         .platform = Platform::kick,
         .make =
             [](std::shared_ptr<const HTTPTransport> http) {
                 return std::make_unique<KickAdapter>(std::move(http),
                                                      [] { return std::string("kick-token"); });
             },
         // The numeric pass succeeds; the slug pass's failure drops its result too.
         .statusHandles = {"12345", "somename"},
         .failurePoints = {{"slug pass",
                            {{kKickChannels, 200, fixture("kick/channels-by-id.json")}},
                            kKickChannels}},
         .failureHeaders = {},
         .statuses =
             {{401, unauthorized, {}}, {403, unauthorized, {}}, {429, rateLimited, {}}, {404, service, {}}},
         .cancelHandles = {"1", "a"},
         .stopAt = kKickChannels,
         .stopReply = [] { return HTTPReply::make(kEmptyData, 200, {}); },
         .otherReplies = {},
         .sentBeforeStop = 1,
         .inFlightHandles = {"1", "a"},
         .inFlight = {{kKickChannels, {}}},
         .sentInFlight = 1,
         .sizeHandle = "somename",
         .sizedReply = [](const Server::Request&,
                          std::size_t size) { return json(test::paddedJson(kEmptyData, size)); },
         .atLimit =
             [](const Observation& o) {
                 // The whole observation is compared, so a difference in any compared field fails
                 // the row, not just one in the message.
                 Observation missing = Observation::make(LiveState::error, kNow, 180);
                 missing.message = kNotFound;
                 EXPECT_EQ(o, missing);
             },
         .pastLimit = wholeCheckFails()},

        {.name = "Facebook",
         .platform = Platform::facebook,
         .make =
             [](std::shared_ptr<const HTTPTransport> http) {
                 // The callback takes an argument here, unlike in the other rows. It is ignored,
                 // so every page gets the same token.
                 return std::make_unique<FacebookAdapter>(
                     std::move(http), [](const std::string&) { return std::string("page-token"); });
             },
         // Other refusals are the page's own result (FacebookAdapterTest); a rate limit is everyone's.
         .statusHandles = {kFacebookPageA},
         .failurePoints = {{"live videos", {}, facebookLiveVideos(kFacebookPageA)}},
         .failureHeaders = {{"Retry-After", "42"}},
         .statuses = {{429, rateLimited, 42}},
         .cancelHandles = {kFacebookPageA, kFacebookPageB},
         .stopAt = facebookLiveVideos(kFacebookPageA),
         .stopReply = []() -> HTTPReply {
             // Stands for a transport that gives up in the middle of a request. The other rows
             // return a normal reply after the stop, so there the adapter has to notice the stop
             // itself. Here it must pass the cancellation on and not turn it into a result of the
             // page.
             throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
         },
         .otherReplies = {},
         .sentBeforeStop = 1,
         .inFlightHandles = {kFacebookPageA, kFacebookPageB},
         .inFlight = {{facebookLiveVideos(kFacebookPageA), {}}},
         .sentInFlight = 1,
         .sizeHandle = kFacebookPageA,
         .sizedReply = [](const Server::Request&,
                          std::size_t size) { return json(test::paddedJson(kEmptyData, size)); },
         .atLimit = [](const Observation& o) { EXPECT_EQ(o.state, LiveState::unknown); },
         // A page's reply is that page's result.
         .pastLimit =
             [](const Creator& page) {
                 // The expected error still carries the page's profile address, so the creator
                 // keeps a link although its reply was refused.
                 Observation o = Observation::make(LiveState::error, kNow, 180);
                 o.streamURL = page.profileURL();
                 o.message = kUnexpected;
                 return std::optional<Observation>(o);
             }},

        {.name = "WhatnotSeller",
         .platform = Platform::whatnot,
         .make =
             [](std::shared_ptr<const HTTPTransport> http) {
                 return std::make_unique<WhatnotSellerAdapter>(std::move(http),
                                                               [] { return std::string("seller-token"); });
             },
         .statusHandles = {"cardbarn"},
         .failurePoints = {{"second page",
                            {{kWhatnotGraphQL, 200,
                              whatnotPage(R"({"node":{"id":"1","status":"PLAYING","title":"Show 1"}})",
                                          true)}},
                            kWhatnotGraphQL}},
         .failureHeaders = {},
         .statuses =
             {{401, unauthorized, {}}, {403, unauthorized, {}}, {429, rateLimited, {}}, {502, service, {}}},
         .cancelHandles = {"cardbarn"},
         .stopAt = kWhatnotGraphQL,
         .stopReply = [] { return HTTPReply::make(whatnotPage("", true), 200, {}); },
         .otherReplies = {},
         .sentBeforeStop = 1,
         .inFlightHandles = {"cardbarn"},
         .inFlight = {{kWhatnotGraphQL, {}}},
         .sentInFlight = 1,
         .sizeHandle = "cardbarn",
         .sizedReply = [](const Server::Request&,
                          std::size_t size) { return json(test::paddedJson(whatnotPage("", false), size)); },
         .atLimit = [](const Observation& o) { EXPECT_EQ(o.state, LiveState::offline); },
         .pastLimit = wholeCheckFails()},
    };
}

// Googletest builds a new fixture for each test and row, so every test starts with a transport
// that has no replies and no recorded requests.
class AdapterContractTest : public ::testing::TestWithParam<AdapterContract> {
protected:
    const AdapterContract& row() const { return GetParam(); }
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
};

TEST_P(AdapterContractTest, RefusingStatusesFailTheWholeCheckWithTheirError) {
    // One adapter serves all combinations at the same kNow. It therefore has to ask again after a
    // 429: a remembered pause would hide the error of the status that comes next.
    const auto adapter = row().make(transport);
    for (const auto& point : row().failurePoints)
        for (const auto& c : row().statuses) {
            // The successful replies go in before the refusal. For Kick both are for one endpoint:
            // the numeric request gets the 200 and the slug request the refusal, and the check
            // must still fail as a whole.
            script(*transport, point.first);
            transport->reply(point.endpoint, c.status, "", row().failureHeaders);
            const auto error = adapterErrorOf(
                [&] { adapter->fetch(creators(row().platform, row().statusHandles), kNow, {}); });
            ASSERT_TRUE(error) << point.name << " " << c.status;
            EXPECT_EQ(error->kind(), c.kind) << point.name << " " << c.status;
            if (c.resetSeconds) {
                // Twitch sends a Retry-After of 30 and must give 12:00:30; YouTube sends none and
                // must give 12:05:00.
                EXPECT_EQ(error->resetAt(), addSeconds(kNow, *c.resetSeconds))
                    << point.name << " " << c.status;
            }
            if (c.kind == AdapterError::Kind::rateLimited) {
                EXPECT_EQ(error->what(), kRateLimited) << point.name << " " << c.status;
            }
        }
}

TEST_P(AdapterContractTest, AStoppedPassEndsCancelledAndSendsNoFurtherRequest) {
    std::stop_source pass;
    transport->step(row().stopAt, [&](const HTTPRequest&, std::stop_token) {
        // The stop is set before the reply is handed back, so it is already visible when the
        // adapter goes on to its next step.
        pass.request_stop();
        return row().stopReply();
    });
    script(*transport, row().otherReplies);
    try {
        // Runs on this thread, and the step above runs within it, so the stop comes at the same
        // point every time.
        row().make(transport)->fetch(creators(row().platform, row().cancelHandles), kNow, pass.get_token());
        // Leaves the test at once, so the count below is checked only for a pass that ended with
        // an exception.
        FAIL() << "expected cancellation";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    }
    // A full Twitch pass over two batches would send four requests; the stop during the first
    // batch leaves it at two.
    EXPECT_EQ(transport->requests().size(), row().sentBeforeStop);
}

TEST_P(AdapterContractTest, StoppingThePassReachesTheRequestInFlight) {
    // Each request in turn is held while the others are answered, so each must see the stop itself.
    for (const auto& flight : row().inFlight) {
        // A new transport for each flight starts the request count at zero and carries over no
        // earlier hold. The adapter is built after it, since it works with the transport it was
        // given.
        transport = std::make_shared<ScriptedTransport>();
        const auto request = transport->holdUntilStopped(flight.held);
        script(*transport, flight.answered);
        const auto adapter = row().make(transport);
        const auto watchlist = creators(row().platform, row().inFlightHandles);
        std::stop_source pass;
        // The lambda refers to the adapter, the watchlist and the stop source. They are declared
        // before the future, whose destructor waits for the thread, so they outlive the fetch.
        auto pending =
            std::async(std::launch::async, [&] { return adapter->fetch(watchlist, kNow, pass.get_token()); });
        // Without this wait the stop could come before anything was sent, and the test would show
        // nothing about a request in flight.
        ASSERT_TRUE(request->waitUntilSent()) << flight.held;
        pass.request_stop();
        try {
            pending.get();
            ADD_FAILURE() << "expected cancellation of " << flight.held;
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), TransportError::Kind::cancelled) << flight.held;
        }
        // The cancellation alone could come from a check between requests. This shows that the
        // pass's stop token was handed to the held request itself.
        EXPECT_TRUE(request->sawStop()) << flight.held;
        EXPECT_EQ(transport->requests().size(), row().sentInFlight) << flight.held;
    }
}

TEST_P(AdapterContractTest, AReplyPastFiveMegabytesIsRefused) {
    // The padded reply is valid JSON, so only the size decides; one byte less is read normally.
    for (const std::size_t size : {test::kReplyBodyLimit, test::kReplyBodyLimit + 1}) {
        // A new server for each size, since the lambda answers with the size of the current round.
        Server server([&](const Server::Request& r) { return row().sizedReply(r, size); });
        // The adapters keep their fixed addresses; the transport sends their requests to this
        // server's port.
        const auto adapter = row().make(std::make_shared<test::LoopbackRedirectTransport>(server.port()));
        const Creator creator = creators(row().platform, {row().sizeHandle}).front();
        if (size <= test::kReplyBodyLimit) {
            // at() throws when the adapter leaves the creator out, so a missing result fails the
            // test as well.
            row().atLimit(adapter->fetch({creator}, kNow, {}).at(creator.id));
            continue;
        }
        // Two outcomes are allowed past the limit: an observation for the creator, as in the
        // Facebook row, or an error for the whole check, as in the others.
        if (const auto expected = row().pastLimit(creator)) {
            EXPECT_EQ(adapter->fetch({creator}, kNow, {}).at(creator.id), *expected);
            continue;
        }
        const auto error = adapterErrorOf([&] { adapter->fetch({creator}, kNow, {}); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AdapterError::Kind::invalidResponse);
        EXPECT_EQ(error->what(), kUnexpected);
    }
}

// Four tests over five rows give twenty tests, each with the row's name at its end.
INSTANTIATE_TEST_SUITE_P(HttpAdapters, AdapterContractTest, ::testing::ValuesIn(contracts()),
                         [](const ::testing::TestParamInfo<AdapterContract>& info) {
                             // Googletest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so a row's name must have no spaces
                             // or hyphens.
                             return info.param.name;
                         });

} // namespace
