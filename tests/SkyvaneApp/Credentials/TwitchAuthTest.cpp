/*
 * Tests Twitch sign-in, token import, validation and refresh with scripted replies in place of the
 * network. A TwitchAuth gets a recording transport, a vault over an in-memory store and a sleeper
 * that moves a virtual clock; a test sets the replies, makes a call and checks the requests, the
 * waits and the stored pair. Many loops build a fresh TwitchAuth per case, which starts with
 * nothing in memory, often on a fresh transport with an empty log. Overlapping calls are staged
 * either by calling back in from a reply handler or by holding a store call on another thread.
 */
#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/TransportError.h"
#include "SkyvaneCore/model/InputError.h"
#include "tests/SkyvaneApp/Credentials/TwitchAuthHarness.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace skyvane {

// GoogleTest finds this through the argument's namespace, so it has to stand in skyvane beside the
// type; in the unnamed namespace below it would not be found.
void PrintTo(const TwitchCredentials& c, std::ostream* os) {
    *os << "{" << c.clientID << ", " << c.accessToken << ", " << c.refreshToken.value_or("(none)") << "}";
}

namespace {

using test::ClockedTransport;

constexpr const char* kService = "com.mossgateapplications.skyvane";
const std::string kBase = "https://id.twitch.tv";

HTTPReply reply(int status, std::string body) {
    return HTTPReply{std::move(body), status, {}};
}

// Cuts by length without comparing, so it fits only requests of a TwitchAuth that was built with
// kBase.
std::string pathOf(const HTTPRequest& r) {
    return r.url.substr(kBase.size());
}

// The name is matched with its exact case. An absent header gives an empty text, which stays
// distinct from the "OAuth " that an empty token produces.
std::string authorization(const HTTPRequest& r) {
    for (const auto& [name, value] : r.headers)
        if (name == "Authorization")
            return value;
    return {};
}

std::string deviceJson(long long interval, long long expiresIn) {
    return nlohmann::json{{"device_code", "dc"},
                          {"user_code", "ABCD-EFGH"},
                          {"verification_uri", "https://www.twitch.tv/activate"},
                          {"interval", interval},
                          {"expires_in", expiresIn}}
        .dump();
}

// Passing nullopt leaves expires_in out of the reply. The default of 5000 s is well above the 120
// s at which a token gets refreshed, so tests that do not care about expiry see no refresh.
std::string validJson(const std::string& clientID, std::optional<long long> expiresIn = 5000) {
    nlohmann::json j{{"client_id", clientID}, {"login", "someone"}};
    if (expiresIn)
        j["expires_in"] = *expiresIn;
    return j.dump();
}

// Gives back a copy of the error so that a test can look at its kind and text. An error of another
// type passes through and fails the test. The closing throw is outside the try, so it cannot be
// caught as the expected error.
template <class E, class F> E thrown(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    throw std::runtime_error("the expected error was not thrown");
}

// The text of whatever f throws; "(nothing thrown)" when it returns.
template <class F> std::string errorText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

const std::string kConnectText = "Connect this platform in Settings.";
const std::string kDeniedText = "Access expired or was denied. Reconnect in Settings.";
const std::string kUnexpectedText = "The platform returned an unexpected response.";
const std::string kRateText = "The platform rate limit was reached. Checks will resume automatically.";
const std::string kMismatchText = "This token belongs to a different Twitch client ID.";
std::string serviceText(int status) {
    return "The platform could not complete the check (HTTP " + std::to_string(status) + ").";
}

// Has the return type of a reply, so it fits the tables of answers, but it always throws.
HTTPReply unreachable() {
    throw TransportError(TransportError::Kind::failed, "Could not reach Twitch.");
}

// Holds the first secret-store call of one kind until released, as a pending unlock prompt does.
class HeldStoreCall {
public:
    // The hook stays on the store for this object's lifetime. It blocks the first call named op on
    // whatever thread makes it; calls of other kinds and later calls of the same kind pass.
    HeldStoreCall(test::MemorySecretStore& store, std::string op) : m_store(store) {
        auto release = m_release.get_future().share();
        m_store.onCall = [this, op, release](const std::string& called) {
            if (called != op || m_used.exchange(true))
                return;
            // Signals before blocking, so waitUntilHeld() returns while the call is still stuck.
            m_entered.set_value();
            release.wait();
        };
    }
    // Releasing comes first, or a held thread would stay blocked. The hook may only be changed
    // while no store call runs, so a test has to finish its background calls before this object
    // goes out of scope.
    ~HeldStoreCall() {
        release();
        m_store.onCall = nullptr;
    }
    // Can be called once per object, since a promise gives out its future a single time.
    void waitUntilHeld() { m_entered.get_future().wait(); }
    // May be called again, as the destructor does: setting a promise twice would throw, so only
    // the first call sets it. Tests release by hand before they wait for a background result,
    // because waiting on a held call would never end.
    void release() {
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    test::MemorySecretStore& m_store;
    std::promise<void> m_entered, m_release;
    std::atomic<bool> m_used{false}, m_released{false};
};

template <class T> bool readyWithin(std::future<T>& f, std::chrono::milliseconds wait) {
    return f.wait_for(wait) == std::future_status::ready;
}

class TwitchAuthTest : public ::testing::Test {
protected:
    std::shared_ptr<test::MemorySecretStore> store = std::make_shared<test::MemorySecretStore>();
    KeychainVault vault{kService, store};
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>(fromEpochSeconds(1.8e9));
    std::shared_ptr<ClockedTransport> http = std::make_shared<ClockedTransport>(clock);
    std::shared_ptr<test::VirtualSleeper> sleeper = std::make_shared<test::VirtualSleeper>(clock);
    // This object keeps the transport and sleeper it is given here. A test that assigns a new one
    // to http or sleeper must build its own TwitchAuth on it, and paths() then reports on the new
    // transport.
    TwitchAuth auth{vault, http, [c = clock] { return c->now(); }, sleeper, kBase};

    // Goes through the vault, so it shows what was saved and not what a TwitchAuth holds in
    // memory. It throws when the store is failing or the item cannot be parsed.
    std::optional<TwitchCredentials> stored() const {
        const auto bytes = vault.read("twitch");
        if (!bytes)
            return std::nullopt;
        return nlohmann::json::parse(*bytes).get<TwitchCredentials>();
    }
    // Writes past TwitchAuth, as if an earlier run had left the pair there.
    void storeItem(const TwitchCredentials& c) { vault.write(nlohmann::json(c).dump(), "twitch"); }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& s : http->sent())
            out.push_back(s.request.method + " " + pathOf(s.request));
        return out;
    }
    // Device flow: the token endpoint answers the given 400 bodies in turn, then grants at1/rt1.
    void scriptDeviceFlow(long long interval, long long expiresIn, std::vector<std::string> pending,
                          const std::string& validation = validJson("cid")) {
        // The transport copies the handler for every request, so the count is held behind a shared
        // pointer; a number stored in the handler itself would start from the same value each
        // time.
        auto polls = std::make_shared<std::size_t>(0);
        http->answer([=](const HTTPRequest& r) {
            const auto path = pathOf(r);
            if (path == "/oauth2/device")
                return reply(200, deviceJson(interval, expiresIn));
            if (path == "/oauth2/validate")
                return reply(200, validation);
            // Any path other than the two above counts as a poll. With two pending bodies, polls 1
            // and 2 get a 400 and poll 3 gets the tokens.
            const std::size_t n = (*polls)++;
            if (n < pending.size())
                return reply(400, pending[n]);
            return reply(200, R"({"access_token":"at1","refresh_token":"rt1","scope":[]})");
        });
    }
};

TEST_F(TwitchAuthTest, BeginRequiresAClientIDAndDecodesTheDeviceCode) {
    const auto e = thrown<InputError>([&] { auth.begin(""); });
    EXPECT_STREQ(e.what(), "Enter your registered Twitch public client ID first.");
    // An empty client ID is turned down before anything is sent.
    EXPECT_TRUE(http->sent().empty());

    scriptDeviceFlow(5, 1800, {});
    const auto code = auth.begin("cid");
    EXPECT_EQ(code, (DeviceCode{"dc", "ABCD-EFGH", "https://www.twitch.tv/activate", 5, 1800}));
    const auto request = http->sent().at(0).request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://id.twitch.tv/oauth2/device");
    EXPECT_EQ(request.body, "client_id=cid&scopes=");

    // A 200 with a field of the wrong type, here a text for interval, is an unexpected response.
    // Other statuses are reported by number, and the server's own message does not appear in the
    // text.
    const struct {
        int status;
        std::string body;
        std::string text;
    } failures[] = {
        {200, R"({"device_code":"dc","interval":"5"})", kUnexpectedText},
        {400, R"({"status":400,"message":"invalid client"})", serviceText(400)},
        {503, "", serviceText(503)},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.status);
        http->answer([&](const HTTPRequest&) { return reply(f.status, f.body); });
        EXPECT_EQ(thrown<AdapterError>([&] { auth.begin("cid"); }).what(), f.text);
    }
}

// Each poll is preceded by a wait, including the one that succeeds, so sleeps has one entry more
// than pending.
struct PollCase {
    long long interval;
    std::vector<std::string> pending;
    std::vector<double> sleeps;
};

class TwitchAuthPolling : public TwitchAuthTest, public ::testing::WithParamInterface<PollCase> {};

// An interval below 5 s is raised to 5, and 7 stays 7. Each slow_down adds 5 s for all later
// waits: with slow_down, pending, slow_down the waits are 5, then 10, 10 again because pending
// changes nothing, and 15 before the poll that succeeds.
TEST_P(TwitchAuthPolling, WaitsAtLeastFiveSecondsAndSlowsDownByFive) {
    const auto& c = GetParam();
    scriptDeviceFlow(c.interval, 1800, c.pending);
    const TimePoint start = clock->now();
    auth.complete("cid", auth.begin("cid"));
    EXPECT_EQ(sleeper->sleeps(), c.sleeps);

    const auto sent = http->sent();
    // With three pending answers that is 6 requests: the device code, four polls and one
    // validation.
    ASSERT_EQ(sent.size(), c.pending.size() + 3);              // device, polls, validation
    // Only the sleeper moves the clock, so the time of the first poll equals the first wait.
    EXPECT_EQ(secondsBetween(start, sent[1].at), c.sleeps[0]); // first poll one interval after the call
    EXPECT_EQ(sent[1].request.body, "client_id=cid&device_code=dc&grant_type=urn%3Aietf%3Aparams%3Aoauth%3A"
                                    "grant-type%3Adevice_code&scopes=");
    EXPECT_EQ(pathOf(sent.back().request), "/oauth2/validate");
    EXPECT_EQ(authorization(sent.back().request), "OAuth at1");
    EXPECT_EQ(stored(), (TwitchCredentials{"cid", "at1", "rt1"}));
    EXPECT_TRUE(auth.connected());
}

// The reason may stand in "message" or in "error". The last text has a null message beside a
// filled error, so a null must neither fail the decoding nor hide the other field.
const std::string kPendingMessage = R"({"status":400,"message":"authorization_pending"})";
const std::string kPendingError = R"({"error":"authorization_pending"})";
const std::string kSlowMessage = R"({"message":"slow_down"})";
const std::string kSlowError = R"({"error":"slow_down","message":null})";

INSTANTIATE_TEST_SUITE_P(
    Intervals, TwitchAuthPolling,
    ::testing::Values(PollCase{1, {kPendingMessage}, {5, 5}}, PollCase{7, {kPendingError}, {7, 7}},
                      PollCase{5, {kSlowMessage, kPendingError, kSlowError}, {5, 10, 10, 15}}));

// The deadline is tested before each wait, not before the poll that follows it. With 12 s the
// polls go out at 5, 10 and 15, since at 10 there was still time left. A life of 3600 s is cut to
// 1800, which makes 1800 / 5 = 360 polls. With zero or a negative life nothing is sent.
TEST_F(TwitchAuthTest, PollingEndsAtTheDeadline) {
    const struct {
        long long expiresIn;
        std::size_t polls;
        double lastPoll; // seconds after the start
    } cases[] = {{3600, 360, 1800}, {12, 3, 15}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // A new transport starts the request count at zero. The clock runs on from case to case,
        // so start is taken anew in each.
        http = std::make_shared<ClockedTransport>(clock);
        sleeper = std::make_shared<test::VirtualSleeper>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([](const HTTPRequest&) { return reply(400, kPendingError); });
        const TimePoint start = clock->now();
        const DeviceCode code{"dc", "U", "https://www.twitch.tv/activate", 5, c.expiresIn};
        EXPECT_STREQ(thrown<InputError>([&] { fresh.complete("cid", code); }).what(),
                     "The sign-in code expired. Choose Connect Twitch to try again.");
        const auto sent = http->sent();
        ASSERT_EQ(sent.size(), c.polls);
        if (!sent.empty()) {
            EXPECT_EQ(secondsBetween(start, sent.back().at), c.lastPoll);
        }
    }
    EXPECT_EQ(store->size(), 0u);
}

// The wait that begins at 10 s ends after the 12 s deadline. The answer to that poll counts all
// the same: a token granted at 15 s is validated and stored.
TEST_F(TwitchAuthTest, TheLastPollAfterTheDeadlineStillSignsIn) {
    scriptDeviceFlow(5, 12, {kPendingError, kPendingError});
    const TimePoint start = clock->now();
    auth.complete("cid", {"dc", "U", "https://www.twitch.tv/activate", 5, 12});
    const auto sent = http->sent();
    ASSERT_EQ(sent.size(), 4u); // three polls, then the validation
    EXPECT_EQ(secondsBetween(start, sent[2].at), 15);
    EXPECT_EQ(stored(), (TwitchCredentials{"cid", "at1", "rt1"}));
}

// Only the pending and slow_down reasons keep the loop going; a 400 with another reason ends it.
// The right word inside a JSON array does not count either, since the reply must be an object. A
// 200 without an access token is no success.
TEST_F(TwitchAuthTest, PollingErrorsEndTheSignInWithoutStoring) {
    const struct {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {400, R"({"status":400,"message":"access_denied"})",
         "The platform could not complete the check (HTTP 400)."},
        {400, R"({"message":"expired_token"})", "The platform could not complete the check (HTTP 400)."},
        {400, R"(["authorization_pending"])", "The platform returned an unexpected response."},
        {400, "Bad Request", "The platform returned an unexpected response."},
        {401, "", "Access expired or was denied. Reconnect in Settings."},
        {403, "", "Access expired or was denied. Reconnect in Settings."},
        {429, "", "The platform rate limit was reached. Checks will resume automatically."},
        {503, "", "The platform could not complete the check (HTTP 503)."},
        {200, R"({"refresh_token":"r"})", "The platform returned an unexpected response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        http->answer([&](const HTTPRequest&) { return reply(c.status, c.body); });
        // The code lives 600 s, so a reply wrongly taken for "pending" would run on to the
        // deadline and end in InputError, which this call does not accept.
        const auto e = thrown<AdapterError>([&] { auth.complete("cid", {"dc", "U", "https://x", 5, 600}); });
        EXPECT_EQ(e.what(), c.text);
    }
    EXPECT_EQ(store->size(), 0u);
}

TEST_F(TwitchAuthTest, CancellingTheSignInStoresNothing) {
    std::stop_source stop;
    scriptDeviceFlow(5, 1800, {kPendingMessage, kPendingMessage});
    // Index 1 is the second wait. One poll has been answered by then, and the stop arrives before
    // the next one, so the log shows a single token request.
    sleeper->onSleep = [&](std::size_t i) {
        if (i == 1)
            stop.request_stop();
    };
    EXPECT_THROW(auth.complete("cid", auth.begin("cid"), stop.get_token()), CancelledError);
    EXPECT_EQ(paths(), (std::vector<std::string>{"POST /oauth2/device", "POST /oauth2/token"}));

    // Cancelled while the new token was being validated: still nothing stored.
    std::stop_source late;
    sleeper->onSleep = nullptr;
    scriptDeviceFlow(5, 1800, {});
    http->answer([&](const HTTPRequest& r) {
        if (pathOf(r) == "/oauth2/validate") {
            // The stop comes during the last request and the reply itself is good, so the sign-in
            // has to look at the stop token again between the validation and the write.
            late.request_stop();
            return reply(200, validJson("cid"));
        }
        return reply(200, R"({"access_token":"at1"})");
    });
    EXPECT_THROW(auth.complete("cid", {"dc", "U", "https://x", 5, 600}, late.get_token()), CancelledError);
    EXPECT_EQ(store->size(), 0u);
    EXPECT_FALSE(auth.connected());
}

TEST_F(TwitchAuthTest, SignInReportsProgressAndStopsWhenTheCodeIsRefused) {
    std::vector<std::string> events;
    scriptDeviceFlow(5, 1800, {});
    // The first callback notes how many requests have gone out. "requesting:0" shows that it runs
    // before the device request, and the code is reported after it.
    TwitchAuth::SignInProgress progress{
        [&] { events.push_back("requesting:" + std::to_string(http->sent().size())); },
        [&](const DeviceCode& c) { events.push_back("code:" + c.user_code); }};
    auth.signIn("cid", progress);
    EXPECT_EQ(events, (std::vector<std::string>{"requesting:0", "code:ABCD-EFGH"}));
    EXPECT_TRUE(auth.connected());

    // Clears the first sign-in, so that connected() at the end tells whether the second one stored
    // anything.
    auth.disconnect();
    // An error thrown by the callback passes out of signIn() and ends it before the first poll.
    progress.codeReady = [](const DeviceCode&) { throw AdapterError::invalidResponse(); };
    const auto before = http->sent().size();
    EXPECT_THROW(auth.signIn("cid", progress), AdapterError);
    EXPECT_EQ(http->sent().size(), before + 1); // the device request only
    EXPECT_FALSE(auth.connected());
}

TEST_F(TwitchAuthTest, ImportTrimsValidatesAndStoresWithoutRefreshToken) {
    // 60 s is under the refresh limit, but an imported token has no refresh token, so the import
    // accepts it as it is.
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid", 60)); });
    auth.importToken(" cid\n", "\ttok \r\n");
    EXPECT_EQ(authorization(http->sent().at(0).request), "OAuth tok");
    // The refreshToken key is left out instead of being written as null. The JSON library sorts
    // object keys, which is why the exact text can be compared.
    EXPECT_EQ(*vault.read("twitch"), R"({"accessToken":"tok","clientID":"cid"})");

    // Stored with 60 s left, it is still handed out from memory until the validation is due.
    clock->advance(3499);
    EXPECT_EQ(auth.credentials(), (TwitchCredentials{"cid", "tok", std::nullopt}));
    EXPECT_EQ(http->sent().size(), 1u);

    auth.disconnect();
    http->answer(
        [](const HTTPRequest&) { return reply(401, R"({"status":401,"message":"invalid access token"})"); });
    // Unlike an empty client ID in begin(), an empty token is not refused locally: it is sent as
    // "OAuth " and the server's 401 decides.
    EXPECT_STREQ(thrown<AdapterError>([&] { auth.importToken("cid", ""); }).what(),
                 "Access expired or was denied. Reconnect in Settings.");
    EXPECT_EQ(authorization(http->sent().back().request), "OAuth ");
    EXPECT_FALSE(auth.connected());
}

// The client ID in the validation reply must equal the expected one, including case: "CID" does
// not match "cid". The check guards the device flow, the import and the refresh alike.
TEST_F(TwitchAuthTest, AnotherClientsTokenIsNeverStored) {
    const std::string text = "This token belongs to a different Twitch client ID.";
    scriptDeviceFlow(5, 600, {}, validJson("Other"));
    EXPECT_EQ(thrown<InputError>([&] { auth.complete("cid", auth.begin("cid")); }).what(), text);
    EXPECT_EQ(thrown<InputError>([&] { auth.importToken("cid", "tok"); }).what(), text);
    EXPECT_EQ(store->size(), 0u);

    // A refresh whose new token names another client keeps the old pair.
    const TwitchCredentials old{"cid", "old", "r0"};
    storeItem(old);
    // The old token is refused, the refresh succeeds, and the new token then turns out to belong
    // to "CID". The pair is dropped before it is saved, so the old item is still there.
    http->answer([](const HTTPRequest& r) {
        if (pathOf(r) == "/oauth2/token")
            return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
        return authorization(r) == "OAuth old" ? reply(401, "{}") : reply(200, validJson("CID"));
    });
    EXPECT_EQ(thrown<InputError>([&] { auth.credentials(); }).what(), text);
    EXPECT_EQ(stored(), old);
}

TEST_F(TwitchAuthTest, CredentialsValidateAtMostOncePerValidationLifetime) {
    // With nothing stored the call ends before any request.
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
    EXPECT_TRUE(http->sent().empty());

    const TwitchCredentials c{"cid", "at", "rt"};
    storeItem(c);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid", 4000)); });
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /oauth2/validate"});
    EXPECT_EQ(authorization(http->sent()[0].request), "OAuth at");
    // A validation holds for 3500 s: at 3499 the pair comes from memory, and one second later it
    // is validated again.
    clock->advance(3499);
    store->failWith(secretStatus::kFailed); // served from memory: the store is not asked
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(http->sent().size(), 1u);
    store->failWith(std::nullopt);
    clock->advance(1);
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(http->sent().size(), 2u);
}

// The limit is 120 s: 121 left keeps the token and 120 renews it. A reply without expires_in
// counts as not close to expiry.
TEST_F(TwitchAuthTest, CredentialsRefreshWhenCloseToExpiry) {
    const struct {
        std::optional<long long> expiresIn;
        bool refreshes;
        std::string refreshReply;
        std::optional<std::string> refreshToken; // stored afterwards
    } cases[] = {
        {121, false, "", "rt"},
        {std::nullopt, false, "", "rt"},
        {120, true, R"({"access_token":"new"})", "rt"}, // no new refresh token: the old one stays
        {0, true, R"({"access_token":"new","refresh_token":"rt2"})", "rt2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn.value_or(-1));
        storeItem({"cid", "at", "rt"});
        http = std::make_shared<ClockedTransport>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([&](const HTTPRequest& r) {
            if (pathOf(r) == "/oauth2/token")
                return reply(200, c.refreshReply);
            // The renewed token reports a long life; a reply with the old one's short life would
            // make it look due for another refresh.
            return authorization(r) == "OAuth at" ? reply(200, validJson("cid", c.expiresIn))
                                                  : reply(200, validJson("cid", 14000));
        });
        const auto got = fresh.credentials();
        const TwitchCredentials expected{"cid", c.refreshes ? "new" : "at", c.refreshToken};
        EXPECT_EQ(got, expected);
        // The pair returned and the pair saved must be the same, including a refresh token carried
        // over from the old pair.
        EXPECT_EQ(stored(), expected);
        if (c.refreshes) {
            EXPECT_EQ(paths(), (std::vector<std::string>{"GET /oauth2/validate", "POST /oauth2/token",
                                                         "GET /oauth2/validate"}));
            // The refresh is sent with the old pair's refresh token even where the reply brings a
            // new one.
            EXPECT_EQ(http->sent()[1].request.body,
                      "client_id=cid&grant_type=refresh_token&refresh_token=rt");
        } else {
            EXPECT_EQ(paths(), std::vector<std::string>{"GET /oauth2/validate"});
        }
    }
}

// A refused token and one with 120 s left both call for a refresh. Without a refresh token both
// end as unauthorized, and no token request goes out.
TEST_F(TwitchAuthTest, TokensWithoutRefreshTokenCannotBeRenewed) {
    for (const auto& validation : {reply(401, "{}"), reply(200, validJson("cid", 120))}) {
        storeItem({"cid", "pasted", std::nullopt});
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([&](const HTTPRequest&) { return validation; });
        EXPECT_EQ(thrown<AdapterError>([&] { fresh.credentials(); }).kind(),
                  AdapterError::Kind::unauthorized);
    }
    // Both rounds share the fixture's transport, so the log holds one validation from each.
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET /oauth2/validate", "GET /oauth2/validate"}));
}

// These replies say nothing about whether the token was refused, so they must not start a refresh.
// The error reaches the caller, and the stored pair and the time of the last good validation stay
// as they were.
TEST_F(TwitchAuthTest, OtherValidationFailuresPassThroughAndLeaveTheStateAsItWas) {
    const struct {
        std::function<HTTPReply()> validation;
        std::string text;
    } cases[] = {
        {unreachable, "Could not reach Twitch."},
        {[] { return reply(503, ""); }, serviceText(503)},
        {[] { return reply(429, ""); }, kRateText},
        {[] { return reply(200, R"({"client_id":)"); }, kUnexpectedText},
        {[] { return reply(200, R"({"expires_in":5000})"); }, kUnexpectedText},
        {[] { return reply(200, validJson("CID")); }, kMismatchText},
    };
    const TwitchCredentials c{"cid", "at", "rt"};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        storeItem(c);
        http = std::make_shared<ClockedTransport>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        // Switches between the failing reply and a good one. The four calls are a failure with
        // nothing validated yet, a success, a failure once 3500 s have passed, and a success
        // again.
        bool failing = true;
        http->answer(
            [&](const HTTPRequest&) { return failing ? k.validation() : reply(200, validJson("cid")); });

        EXPECT_EQ(errorText([&] { fresh.credentials(); }), k.text); // stored, nothing validated yet
        failing = false;
        EXPECT_EQ(fresh.credentials(), c);
        clock->advance(3500);
        failing = true;
        // A due validation that fails is reported; the pair in memory is not handed out in its
        // place.
        EXPECT_EQ(errorText([&] { fresh.credentials(); }), k.text); // validated once, now due
        failing = false;
        EXPECT_EQ(fresh.credentials(), c); // still due: validated again, never refreshed
        // Four calls make four validations and no token request.
        EXPECT_EQ(paths(), std::vector<std::string>(4, "GET /oauth2/validate"));
        EXPECT_EQ(stored(), c);
    }
}

// The caller sees the error of the refresh, not the 401 that led to it. Whatever goes wrong, the
// old pair stays stored, so a later call can try the same refresh again.
TEST_F(TwitchAuthTest, RefreshFailuresKeepTheOldPair) {
    const struct {
        std::function<HTTPReply()> refresh;
        std::string text;
    } cases[] = {
        {[] { return reply(400, R"({"status":400,"message":"Invalid refresh token"})"); }, serviceText(400)},
        {[] { return reply(401, "{}"); }, kDeniedText},
        {[] { return reply(429, ""); }, kRateText},
        {[] { return reply(200, R"({"refresh_token":"r1"})"); }, kUnexpectedText},
        {[] { return reply(200, "<html>"); }, kUnexpectedText},
        {unreachable, "Could not reach Twitch."},
    };
    const TwitchCredentials old{"cid", "old", "r0"};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        storeItem(old);
        http = std::make_shared<ClockedTransport>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        // Validation always refuses the old token, which makes every call go on to the refresh.
        http->answer([&](const HTTPRequest& r) {
            return pathOf(r) == "/oauth2/token" ? k.refresh() : reply(401, "{}");
        });
        EXPECT_EQ(errorText([&] { fresh.credentials(); }), k.text);
        EXPECT_EQ(stored(), old);
        // The second call repeats both requests, so a failed refresh is neither remembered nor
        // does it block the next attempt.
        EXPECT_EQ(errorText([&] { fresh.credentials(); }), k.text); // tried again from the same pair
        EXPECT_EQ(paths(), (std::vector<std::string>{"GET /oauth2/validate", "POST /oauth2/token",
                                                     "GET /oauth2/validate", "POST /oauth2/token"}));
        EXPECT_EQ(http->sent().back().request.body,
                  "client_id=cid&grant_type=refresh_token&refresh_token=r0");
    }
}

TEST_F(TwitchAuthTest, ErrorTextsNeverCarryTheTokens) {
    const std::string access = "acc-3f9a1c0d", refresh = "ref-77b2e05e";
    // The server's message repeats both tokens, so an error text that quotes any part of that
    // message with a token in it is caught.
    const std::string echo = R"({"status":400,"message":"token )" + access + " " + refresh + R"("})";
    const std::string valid =
        R"({"clientID":"cid","accessToken":")" + access + R"(","refreshToken":")" + refresh + "\"}";
    using Answer = std::function<HTTPReply(const HTTPRequest&)>;
    // The renewed token is the old one with "2" added. It contains the old text, so a single
    // search finds either token. Its own validation is refused as well, which makes the call fail
    // after the refresh.
    const Answer refused = [&](const HTTPRequest& r) {
        return pathOf(r) == "/oauth2/token" ? reply(200, R"({"access_token":")" + access + "2\"}")
                                            : reply(401, echo);
    };
    // The stored items break in different ways: the first loses its closing quote and brace,
    // others have a number where a text belongs or lack the access token, and the last starts with
    // a byte that is not UTF-8. The remaining rows store a good item and fail later, at the
    // validation, the refresh or the renewed token's validation.
    const struct {
        std::string item;
        Answer answer;
    } cases[] = {
        // Malformed stored items.
        {valid.substr(0, valid.size() - 2), refused},
        {R"({"clientID":7,"accessToken":")" + access + "\"}", refused},
        {R"({"clientID":"cid","accessToken":")" + access + R"(","refreshToken":5})", refused},
        {R"({"clientID":"cid","refreshToken":")" + refresh + "\"}", refused},
        {"\xFF" + access, refused},
        // Validation failures.
        {valid, [&](const HTTPRequest&) { return reply(503, echo); }},
        {valid, [&](const HTTPRequest&) { return reply(429, echo); }},
        {valid, [&](const HTTPRequest&) { return reply(200, R"({"client_id":")" + access + "\"}"); }},
        {valid, [&](const HTTPRequest&) { return reply(200, "{" + echo); }},
        // Refresh failures, and the refreshed token's own validation.
        {valid,
         [&](const HTTPRequest& r) {
             return pathOf(r) == "/oauth2/token" ? reply(400, echo) : reply(401, echo);
         }},
        {valid,
         [&](const HTTPRequest& r) {
             return pathOf(r) == "/oauth2/token" ? reply(200, "[" + echo) : reply(401, echo);
         }},
        {valid, refused},
        {valid,
         [&](const HTTPRequest& r) {
             if (pathOf(r) == "/oauth2/token")
                 return reply(200, R"({"access_token":")" + access + "2\"}");
             return authorization(r) == "OAuth " + access ? reply(401, echo)
                                                          : reply(200, R"({"client_id":")" + refresh + "\"}");
         }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        vault.write(cases[i].item, "twitch");
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer(cases[i].answer);
        const auto text = errorText([&] { fresh.credentials(); });
        // A case that did not fail would pass both searches below without testing anything.
        EXPECT_NE(text, "(nothing thrown)");
        EXPECT_EQ(text.find(access), std::string::npos) << text;
        EXPECT_EQ(text.find(refresh), std::string::npos) << text;
    }
    // An import has no stored item to read, so the token could only come from the argument or the
    // reply.
    http->answer([&](const HTTPRequest&) { return reply(401, echo); });
    const auto text = errorText([&] { auth.importToken("cid", access); });
    EXPECT_EQ(text.find(access), std::string::npos) << text;
}

// connected() asks only whether an item is there and does not parse it. When the store fails it
// answers false, while credentials() passes the failure on as VaultError.
TEST_F(TwitchAuthTest, UnreadableItemCountsAsConnectedButFailsToDecode) {
    vault.write("{not json", "twitch");
    EXPECT_TRUE(auth.connected());
    EXPECT_THROW(auth.credentials(), DecodeError);
    // Well-formed JSON without an access token is a decoding error as well.
    vault.write(R"({"clientID":"cid"})", "twitch");
    EXPECT_THROW(auth.credentials(), DecodeError);
    store->failWith(secretStatus::kUnavailable);
    EXPECT_FALSE(auth.connected());
    EXPECT_THROW(auth.credentials(), VaultError);
}

// The item is removed first and the pair in memory is dropped only once that has worked. Otherwise
// a refused removal would look like a disconnect until the next start, when the item would be
// found again.
TEST_F(TwitchAuthTest, DisconnectForgetsTheCacheOnlyWhenTheItemIsGone) {
    EXPECT_NO_THROW(auth.disconnect()); // nothing stored
    const TwitchCredentials c{"cid", "at", "rt"};
    storeItem(c);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
    EXPECT_EQ(auth.credentials(), c);

    store->failWith(secretStatus::kDenied);
    EXPECT_STREQ(thrown<VaultError>([&] { auth.disconnect(); }).what(),
                 "Keyring access failed (-25293). Check this app\u2019s keyring permission.");
    EXPECT_EQ(auth.credentials(), c); // still cached
    store->failWith(std::nullopt);

    auth.disconnect();
    EXPECT_FALSE(auth.connected());
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
    // Only the first credentials() call sent a request; disconnecting tells the server nothing.
    EXPECT_EQ(http->sent().size(), 1u);
}

// A validation or refresh still in flight when the user disconnects, imports or signs in anew
// ends in notConnected whatever it got back, and leaves the newer state alone.
TEST_F(TwitchAuthTest, ResultsOfASupersededConnectionAreDiscarded) {
    enum class Then { disconnect, import, signIn };
    enum class During { validation, refresh };
    // Rows without a refresh token would otherwise end as unauthorized, and those with 429, 503 or
    // no connection in their own errors. Once the connection has been superseded, all of them must
    // end in the same notConnected text, a successful reply included.
    const struct {
        Then then;
        During during;
        std::optional<std::string> refreshToken; // of the pair in flight
        std::function<HTTPReply()> answer;       // to the request in flight
    } cases[] = {
        {Then::disconnect, During::validation, "rt", [] { return reply(200, validJson("cid")); }},
        {Then::disconnect, During::validation, std::nullopt, [] { return reply(401, "{}"); }},
        {Then::disconnect, During::validation, std::nullopt, [] { return reply(200, validJson("cid", 60)); }},
        {Then::disconnect, During::validation, "rt", [] { return reply(429, ""); }},
        {Then::disconnect, During::validation, "rt", [] { return reply(503, ""); }},
        {Then::disconnect, During::validation, "rt", unreachable},
        {Then::disconnect, During::validation, "rt", [] { return reply(200, validJson("Other")); }},
        {Then::disconnect, During::refresh, "rt",
         [] { return reply(200, R"({"access_token":"new","refresh_token":"rt2"})"); }},
        {Then::disconnect, During::refresh, "rt",
         [] { return reply(400, R"({"message":"Invalid refresh token"})"); }},
        {Then::import, During::validation, "rt", [] { return reply(200, validJson("cid")); }},
        {Then::import, During::validation, std::nullopt, [] { return reply(401, "{}"); }},
        {Then::import, During::refresh, "rt",
         [] { return reply(200, R"({"access_token":"new","refresh_token":"rt2"})"); }},
        {Then::signIn, During::validation, "rt", [] { return reply(200, validJson("cid")); }},
        {Then::signIn, During::validation, "rt", [] { return reply(429, ""); }},
        {Then::signIn, During::refresh, "rt",
         [] { return reply(200, R"({"access_token":"new","refresh_token":"rt2"})"); }},
        {Then::signIn, During::refresh, "rt", unreachable},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        storeItem({"cid", "old", c.refreshToken});
        http = std::make_shared<ClockedTransport>(clock);
        sleeper = std::make_shared<test::VirtualSleeper>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        // Runs inside the reply handler, on the thread that is still waiting in credentials().
        // This works only if TwitchAuth holds no plain mutex while a request is out; otherwise the
        // nested call would lock up.
        const auto supersede = [&] {
            if (c.then == Then::disconnect)
                fresh.disconnect();
            else if (c.then == Then::import)
                fresh.importToken("cid", "pasted");
            else
                fresh.signIn("cid", {});
        };
        bool inFlight = true;
        http->answer([&](const HTTPRequest& r) {
            const auto path = pathOf(r);
            if (path == "/oauth2/device")
                return reply(200, deviceJson(5, 600));
            // The device flow and a refresh share this path, and only the device flow's body
            // mentions device_code. The sign-in that supersedes must get its own tokens and not
            // the answer meant for the request in flight.
            if (path == "/oauth2/token" && r.body.find("device_code") != std::string::npos)
                return reply(200, R"({"access_token":"signed","refresh_token":"rs"})");
            // Picks out the requests of the older connection: its refresh, or a validation of the
            // token "old".
            const bool ours = path == "/oauth2/token" || authorization(r) == "OAuth old";
            if (!ours)
                return reply(200, validJson("cid")); // the token that superseded it
            // In the refresh rows the validation is refused first, so that the supersession
            // happens during the token request that follows.
            if (c.during == During::refresh && path == "/oauth2/validate")
                return reply(401, "{}");
            // The flag is cleared before the nested call starts, so that no later request
            // supersedes the connection again.
            if (std::exchange(inFlight, false))
                supersede();
            return c.answer();
        });
        EXPECT_EQ(errorText([&] { fresh.credentials(); }), kConnectText);

        // An import leaves a pair without a refresh token, a sign-in the pair from the device
        // flow, and a disconnect nothing.
        const std::optional<TwitchCredentials> after =
            c.then == Then::disconnect ? std::nullopt
            : c.then == Then::import   ? std::optional<TwitchCredentials>({"cid", "pasted", std::nullopt})
                                       : std::optional<TwitchCredentials>({"cid", "signed", "rs"});
        EXPECT_EQ(stored(), after);
        // The newer pair was validated as it came in, so the next call has to be answered without
        // a request. One more request would mean that the late result had wiped it from memory.
        const auto before = http->sent().size();
        if (after) {
            EXPECT_EQ(fresh.credentials(), *after);
        } else {
            EXPECT_EQ(errorText([&] { fresh.credentials(); }), kConnectText);
        }
        EXPECT_EQ(http->sent().size(), before); // from memory, or nothing to ask about
    }
}

// A validation that was slow to answer must not put back the pair a refresh has just replaced:
// that pair's refresh token is spent.
TEST_F(TwitchAuthTest, ASlowValidationDoesNotUndoANewerRefresh) {
    const TwitchCredentials old{"cid", "old", "r0"}, renewed{"cid", "new", "r1"};
    storeItem(old);
    bool first = true;
    http->answer([&](const HTTPRequest& r) {
        if (pathOf(r) == "/oauth2/token")
            return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
        if (authorization(r) == "OAuth new")
            return reply(200, validJson("cid"));
        // The outer call's validation of "old" is still open when the nested call starts. That one
        // gets 401 for the same token, refreshes and saves the new pair. Only then does the outer
        // call hear that "old" is valid.
        if (std::exchange(first, false)) {
            EXPECT_EQ(auth.credentials(), renewed); // a second caller is refused and refreshes
            return reply(200, validJson("cid"));    // then the first caller hears "valid"
        }
        return reply(401, "{}");
    });
    // The outer call returns the renewed pair although its own reply was about the old one.
    EXPECT_EQ(auth.credentials(), renewed);
    EXPECT_EQ(stored(), renewed);
    const auto before = http->sent().size();
    // Asks once more to see which pair stayed in memory, and that it still counts as validated.
    EXPECT_EQ(auth.credentials(), renewed);
    EXPECT_EQ(http->sent().size(), before);
}

// Secret-store calls can wait on an unlock prompt for as long as the user leaves it open.
TEST_F(TwitchAuthTest, ACachedAnswerNeverWaitsOnTheSecretStore) {
    const TwitchCredentials c{"cid", "at", "rt"};
    const struct {
        std::string held;
        std::function<void(TwitchAuth&)> call;
        std::optional<TwitchCredentials> after;
    } cases[] = {
        {"remove", [](TwitchAuth& a) { a.disconnect(); }, std::nullopt},
        {"write", [](TwitchAuth& a) { a.importToken("cid", "pasted"); },
         TwitchCredentials{"cid", "pasted", std::nullopt}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.held);
        storeItem(c);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
        // Puts a validated pair in memory, without which the second caller would need the store
        // itself. It also runs before the hook is set.
        ASSERT_EQ(fresh.credentials(), c);

        HeldStoreCall held(*store, k.held);
        auto slow = std::async(std::launch::async, [&] { k.call(fresh); });
        held.waitUntilHeld();
        auto cached = std::async(std::launch::async, [&] { return fresh.credentials(); });
        // The five seconds matter only when the test fails; a cached answer comes at once. The
        // result is noted here and checked after the release, so that a failure does not leave
        // threads waiting on each other.
        const bool answered = readyWithin(cached, std::chrono::seconds(5));
        held.release();
        slow.get();
        EXPECT_TRUE(answered);
        if (answered) {
            // While the store call is held the old pair is still the current one, so it is what
            // the second caller gets. A late answer is not compared, since it could come from
            // after the change.
            EXPECT_EQ(cached.get(), c);
        }
        EXPECT_EQ(stored(), k.after);
    }
}

TEST_F(TwitchAuthTest, AReadWaitingOnTheSecretStoreHoldsNothingUp) {
    storeItem({"cid", "at", "rt"});
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
    // Only the read is held. The removal made by disconnect() is another kind of call and passes
    // the hook.
    HeldStoreCall held(*store, "read");
    auto loading = std::async(std::launch::async, [&] { return errorText([&] { auth.credentials(); }); });
    held.waitUntilHeld();
    auto disconnecting = std::async(std::launch::async, [&] { auth.disconnect(); });
    // True only if disconnect() finished while the other thread's read was still waiting, so no
    // lock that both need may be held during a read.
    const bool disconnected = readyWithin(disconnecting, std::chrono::seconds(5));
    held.release();
    disconnecting.get();
    EXPECT_TRUE(disconnected);
    // The load began before the disconnect, so its outcome is discarded, and nothing from it may
    // reach memory or the store.
    EXPECT_EQ(loading.get(), kConnectText); // it read the item from before the disconnect
    EXPECT_EQ(store->size(), 0u);
}

// A removal waits for a write in progress, so a refreshed pair cannot land after a disconnect.
TEST_F(TwitchAuthTest, DisconnectWaitsForAWriteInProgress) {
    storeItem({"cid", "old", "r0"});
    http->answer([](const HTTPRequest& r) {
        if (pathOf(r) == "/oauth2/token")
            return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
        return authorization(r) == "OAuth old" ? reply(401, "{}") : reply(200, validJson("cid"));
    });
    // Set after storeItem(), whose own write would otherwise be held on this thread with no one to
    // release it. The write caught here is the one that saves the refreshed pair.
    HeldStoreCall held(*store, "write");
    auto refreshing = std::async(std::launch::async, [&] { return auth.credentials(); });
    held.waitUntilHeld();
    auto disconnecting = std::async(std::launch::async, [&] { auth.disconnect(); });
    // Here the disconnect is expected to be blocked, so a passing run waits out the full 200 ms.
    const bool overtook = readyWithin(disconnecting, std::chrono::milliseconds(200));
    held.release();
    disconnecting.get();
    EXPECT_FALSE(overtook);
    // The refresh had finished its work before the removal began, so its caller still gets the new
    // pair, but the store ends up empty.
    EXPECT_EQ(refreshing.get(), (TwitchCredentials{"cid", "new", "r1"}));
    EXPECT_EQ(store->size(), 0u);
    EXPECT_EQ(errorText([&] { auth.credentials(); }), kConnectText);
}

// A 503 or a timeout says nothing against the new token, and the old refresh token may be used up,
// so the new pair is saved although the call fails. A 401 or 403 refuses the new token itself, and
// the old pair stays.
TEST_F(TwitchAuthTest, RefreshedPairIsKeptUnlessItsValidationRefusesIt) {
    const struct {
        std::function<HTTPReply()> newValidation;
        bool kept;
    } cases[] = {
        {[] { return reply(503, ""); }, true},
        {[]() -> HTTPReply {
             // The return type is written out because a body that only throws would deduce void,
             // which does not fit the table's function type.
             throw TransportError(TransportError::Kind::timedOut, "The request timed out.");
         },
         true},
        {[] { return reply(401, "{}"); }, false},
        {[] { return reply(403, "{}"); }, false},
    };
    for (const auto& c : cases) {
        const TwitchCredentials old{"cid", "old", "r0"};
        storeItem(old);
        http = std::make_shared<ClockedTransport>(clock);
        TwitchAuth fresh(
            vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        bool newValid = false;
        http->answer([&](const HTTPRequest& r) {
            if (pathOf(r) == "/oauth2/token")
                return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
            if (authorization(r) == "OAuth old")
                return reply(401, "{}");
            return newValid ? reply(200, validJson("cid")) : c.newValidation();
        });
        // The first call throws in every row; what differs is the pair it leaves in the store.
        EXPECT_ANY_THROW(fresh.credentials());
        const TwitchCredentials renewed{"cid", "new", "r1"};
        EXPECT_EQ(stored(), c.kept ? renewed : old);
        if (c.kept) {
            newValid = true; // the next call validates the kept pair; it does not refresh again
            EXPECT_EQ(fresh.credentials(), renewed);
            EXPECT_EQ(paths().back(), "GET /oauth2/validate");
            EXPECT_EQ(authorization(http->sent().back().request), "OAuth new");
        }
    }
}

TEST_F(TwitchAuthTest, StoreFailureEndsTheSignInWithItsText) {
    store->failWith(secretStatus::kUnavailable);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
    EXPECT_STREQ(thrown<VaultError>([&] { auth.importToken("cid", "tok"); }).what(),
                 "Keyring access failed (-25291). Check this app\u2019s keyring permission.");
    store->failWith(std::nullopt);
    // The token was validated but could not be saved, so it must not stay in memory either;
    // otherwise the user would seem connected until the next start.
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
}

// The only test here of the real sleeper. An hour's wait is stopped after about 20 ms, and the 60
// s limit leaves room for a slow machine.
TEST(SteadySleeper, StopEndsTheWaitAtOnce) {
    SteadySleeper sleeper;
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(sleeper.sleep(3600, stop.get_token()), CancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // A stop that was already requested ends even a wait of zero length with CancelledError.
    EXPECT_THROW(sleeper.sleep(0, stop.get_token()), CancelledError);
    // A default stop token can never be stopped, so a short wait simply runs out.
    EXPECT_NO_THROW(sleeper.sleep(0.001, {}));
}

} // namespace
} // namespace skyvane
