#include "AdapterError.h"
#include "DecodeError.h"
#include "InputError.h"
#include "TransportError.h"
#include "TwitchAuthHarness.h"
#include "VaultError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace skyvane {
namespace {

using test::ClockedTransport;

constexpr const char* kService = "com.mossgateapplications.skyvane";
const std::string kBase = "https://id.twitch.tv";

HTTPReply reply(int status, std::string body) { return HTTPReply{std::move(body), status, {}}; }

std::string pathOf(const HTTPRequest& r) { return r.url.substr(kBase.size()); }

std::string authorization(const HTTPRequest& r) {
    for (const auto& [name, value] : r.headers)
        if (name == "Authorization")
            return value;
    return {};
}

std::string deviceJson(long long interval, long long expiresIn) {
    return nlohmann::json{{"device_code", "dc"}, {"user_code", "ABCD-EFGH"},
                          {"verification_uri", "https://www.twitch.tv/activate"},
                          {"interval", interval}, {"expires_in", expiresIn}}
        .dump();
}

std::string validJson(const std::string& clientID, std::optional<long long> expiresIn = 5000) {
    nlohmann::json j{{"client_id", clientID}, {"login", "someone"}};
    if (expiresIn)
        j["expires_in"] = *expiresIn;
    return j.dump();
}

template <class E, class F> E thrown(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    throw std::runtime_error("the expected error was not thrown");
}

class TwitchAuthTest : public ::testing::Test {
protected:
    std::shared_ptr<test::MemorySecretStore> store = std::make_shared<test::MemorySecretStore>();
    KeychainVault vault{kService, store};
    std::shared_ptr<test::VirtualClock> clock = std::make_shared<test::VirtualClock>(fromEpochSeconds(1.8e9));
    std::shared_ptr<ClockedTransport> http = std::make_shared<ClockedTransport>(clock);
    std::shared_ptr<test::VirtualSleeper> sleeper = std::make_shared<test::VirtualSleeper>(clock);
    TwitchAuth auth{vault, http, [c = clock] { return c->now(); }, sleeper, kBase};

    std::optional<TwitchCredentials> stored() const {
        const auto bytes = vault.read("twitch");
        if (!bytes)
            return std::nullopt;
        return nlohmann::json::parse(*bytes).get<TwitchCredentials>();
    }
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
        auto polls = std::make_shared<std::size_t>(0);
        http->answer([=](const HTTPRequest& r) {
            const auto path = pathOf(r);
            if (path == "/oauth2/device")
                return reply(200, deviceJson(interval, expiresIn));
            if (path == "/oauth2/validate")
                return reply(200, validation);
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
    EXPECT_TRUE(http->sent().empty());

    scriptDeviceFlow(5, 1800, {});
    const auto code = auth.begin("cid");
    EXPECT_EQ(code, (DeviceCode{"dc", "ABCD-EFGH", "https://www.twitch.tv/activate", 5, 1800}));
    const auto request = http->sent().at(0).request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://id.twitch.tv/oauth2/device");
    EXPECT_EQ(request.body, "client_id=cid&scopes=");

    http->answer([](const HTTPRequest&) { return reply(200, R"({"device_code":"dc","interval":"5"})"); });
    EXPECT_STREQ(thrown<AdapterError>([&] { auth.begin("cid"); }).what(),
                 "The platform returned an unexpected response.");
}

struct PollCase {
    long long interval;
    std::vector<std::string> pending;
    std::vector<double> sleeps;
};

class TwitchAuthPolling : public TwitchAuthTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(TwitchAuthPolling, WaitsAtLeastFiveSecondsAndSlowsDownByFive) {
    const auto& c = GetParam();
    scriptDeviceFlow(c.interval, 1800, c.pending);
    const TimePoint start = clock->now();
    auth.complete("cid", auth.begin("cid"));
    EXPECT_EQ(sleeper->sleeps(), c.sleeps);

    const auto sent = http->sent();
    ASSERT_EQ(sent.size(), c.pending.size() + 3); // device, polls, validation
    EXPECT_EQ(secondsBetween(start, sent[1].at), c.sleeps[0]); // first poll one interval after the call
    EXPECT_EQ(sent[1].request.body, "client_id=cid&device_code=dc&grant_type=urn%3Aietf%3Aparams%3Aoauth%3A"
                                    "grant-type%3Adevice_code&scopes=");
    EXPECT_EQ(pathOf(sent.back().request), "/oauth2/validate");
    EXPECT_EQ(authorization(sent.back().request), "OAuth at1");
    EXPECT_EQ(stored(), (TwitchCredentials{"cid", "at1", "rt1"}));
    EXPECT_TRUE(auth.connected());
}

const std::string kPendingMessage = R"({"status":400,"message":"authorization_pending"})";
const std::string kPendingError = R"({"error":"authorization_pending"})";
const std::string kSlowMessage = R"({"message":"slow_down"})";
const std::string kSlowError = R"({"error":"slow_down","message":null})";

INSTANTIATE_TEST_SUITE_P(Intervals, TwitchAuthPolling,
                         ::testing::Values(PollCase{1, {kPendingMessage}, {5, 5}},
                                           PollCase{7, {kPendingError}, {7, 7}},
                                           PollCase{5, {kSlowMessage, kPendingError, kSlowError}, {5, 10, 10, 15}}));

TEST_F(TwitchAuthTest, PollingEndsAtTheDeadline) {
    const struct {
        long long expiresIn;
        std::size_t polls;
        double lastPoll; // seconds after the start
    } cases[] = {{3600, 360, 1800}, {12, 3, 15}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        http = std::make_shared<ClockedTransport>(clock);
        sleeper = std::make_shared<test::VirtualSleeper>(clock);
        TwitchAuth fresh(vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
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

TEST_F(TwitchAuthTest, PollingErrorsEndTheSignInWithoutStoring) {
    const struct {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {400, R"({"status":400,"message":"access_denied"})", "The platform could not complete the check (HTTP 400)."},
        {400, R"({"message":"expired_token"})", "The platform could not complete the check (HTTP 400)."},
        {400, R"(["authorization_pending"])", "The platform returned an unexpected response."},
        {400, "Bad Request", "The platform returned an unexpected response."},
        {401, "", "Access expired or was denied. Reconnect in Settings."},
        {429, "", "The platform rate limit was reached. Checks will resume automatically."},
        {503, "", "The platform could not complete the check (HTTP 503)."},
        {200, R"({"refresh_token":"r"})", "The platform returned an unexpected response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        http->answer([&](const HTTPRequest&) { return reply(c.status, c.body); });
        const auto e = thrown<AdapterError>([&] { auth.complete("cid", {"dc", "U", "https://x", 5, 600}); });
        EXPECT_EQ(e.what(), c.text);
    }
    EXPECT_EQ(store->size(), 0u);
}

TEST_F(TwitchAuthTest, CancellingTheSignInStoresNothing) {
    std::stop_source stop;
    scriptDeviceFlow(5, 1800, {kPendingMessage, kPendingMessage});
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
    TwitchAuth::SignInProgress progress{[&] { events.push_back("requesting:" + std::to_string(http->sent().size())); },
                                        [&](const DeviceCode& c) { events.push_back("code:" + c.user_code); }};
    auth.signIn("cid", progress);
    EXPECT_EQ(events, (std::vector<std::string>{"requesting:0", "code:ABCD-EFGH"}));
    EXPECT_TRUE(auth.connected());

    auth.disconnect();
    progress.codeReady = [](const DeviceCode&) { throw AdapterError::invalidResponse(); };
    const auto before = http->sent().size();
    EXPECT_THROW(auth.signIn("cid", progress), AdapterError);
    EXPECT_EQ(http->sent().size(), before + 1); // the device request only
    EXPECT_FALSE(auth.connected());
}

TEST_F(TwitchAuthTest, ImportTrimsValidatesAndStoresWithoutRefreshToken) {
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid", 60)); });
    auth.importToken(" cid\n", "\ttok \r\n");
    EXPECT_EQ(authorization(http->sent().at(0).request), "OAuth tok");
    EXPECT_EQ(*vault.read("twitch"), R"({"accessToken":"tok","clientID":"cid"})");

    // Stored with 60 s left, it is still handed out from memory until the validation is due.
    clock->advance(3499);
    EXPECT_EQ(auth.credentials(), (TwitchCredentials{"cid", "tok", std::nullopt}));
    EXPECT_EQ(http->sent().size(), 1u);

    auth.disconnect();
    http->answer([](const HTTPRequest&) { return reply(401, R"({"status":401,"message":"invalid access token"})"); });
    EXPECT_STREQ(thrown<AdapterError>([&] { auth.importToken("cid", ""); }).what(),
                 "Access expired or was denied. Reconnect in Settings.");
    EXPECT_EQ(authorization(http->sent().back().request), "OAuth ");
    EXPECT_FALSE(auth.connected());
}

TEST_F(TwitchAuthTest, AnotherClientsTokenIsNeverStored) {
    const std::string text = "This token belongs to a different Twitch client ID.";
    scriptDeviceFlow(5, 600, {}, validJson("Other"));
    EXPECT_EQ(thrown<InputError>([&] { auth.complete("cid", auth.begin("cid")); }).what(), text);
    EXPECT_EQ(thrown<InputError>([&] { auth.importToken("cid", "tok"); }).what(), text);
    EXPECT_EQ(store->size(), 0u);

    // A refresh whose new token names another client keeps the old pair.
    const TwitchCredentials old{"cid", "old", "r0"};
    storeItem(old);
    http->answer([](const HTTPRequest& r) {
        if (pathOf(r) == "/oauth2/token")
            return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
        return authorization(r) == "OAuth old" ? reply(401, "{}") : reply(200, validJson("CID"));
    });
    EXPECT_EQ(thrown<InputError>([&] { auth.credentials(); }).what(), text);
    EXPECT_EQ(stored(), old);
}

TEST_F(TwitchAuthTest, CredentialsValidateAtMostOncePerValidationLifetime) {
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
    EXPECT_TRUE(http->sent().empty());

    const TwitchCredentials c{"cid", "at", "rt"};
    storeItem(c);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid", 4000)); });
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(paths(), std::vector<std::string>{"GET /oauth2/validate"});
    EXPECT_EQ(authorization(http->sent()[0].request), "OAuth at");
    clock->advance(3499);
    store->failWith(secretStatus::kFailed); // served from memory: the store is not asked
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(http->sent().size(), 1u);
    store->failWith(std::nullopt);
    clock->advance(1);
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(http->sent().size(), 2u);
}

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
        TwitchAuth fresh(vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([&](const HTTPRequest& r) {
            if (pathOf(r) == "/oauth2/token")
                return reply(200, c.refreshReply);
            return authorization(r) == "OAuth at" ? reply(200, validJson("cid", c.expiresIn))
                                                  : reply(200, validJson("cid", 14000));
        });
        const auto got = fresh.credentials();
        const TwitchCredentials expected{"cid", c.refreshes ? "new" : "at", c.refreshToken};
        EXPECT_EQ(got, expected);
        EXPECT_EQ(stored(), expected);
        if (c.refreshes) {
            EXPECT_EQ(paths(), (std::vector<std::string>{"GET /oauth2/validate", "POST /oauth2/token",
                                                         "GET /oauth2/validate"}));
            EXPECT_EQ(http->sent()[1].request.body, "client_id=cid&grant_type=refresh_token&refresh_token=rt");
        } else {
            EXPECT_EQ(paths(), std::vector<std::string>{"GET /oauth2/validate"});
        }
    }
}

TEST_F(TwitchAuthTest, TokensWithoutRefreshTokenCannotBeRenewed) {
    for (const auto& validation : {reply(401, "{}"), reply(200, validJson("cid", 120))}) {
        storeItem({"cid", "pasted", std::nullopt});
        TwitchAuth fresh(vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        http->answer([&](const HTTPRequest&) { return validation; });
        EXPECT_EQ(thrown<AdapterError>([&] { fresh.credentials(); }).kind(), AdapterError::Kind::unauthorized);
    }
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET /oauth2/validate", "GET /oauth2/validate"}));
}

TEST_F(TwitchAuthTest, OtherValidationFailuresLeaveTheStateAsItWas) {
    const TwitchCredentials c{"cid", "at", "rt"};
    storeItem(c);
    http->answer([](const HTTPRequest&) -> HTTPReply {
        throw TransportError(TransportError::Kind::failed, "Could not reach Twitch.");
    });
    EXPECT_THROW(auth.credentials(), TransportError);
    http->answer([](const HTTPRequest&) { return reply(503, ""); });
    EXPECT_THROW(auth.credentials(), AdapterError);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
    EXPECT_EQ(auth.credentials(), c);
    EXPECT_EQ(stored(), c);
    EXPECT_EQ(http->sent().size(), 3u); // each call tried again; no refresh
}

TEST_F(TwitchAuthTest, UnreadableItemCountsAsConnectedButFailsToDecode) {
    vault.write("{not json", "twitch");
    EXPECT_TRUE(auth.connected());
    EXPECT_THROW(auth.credentials(), DecodeError);
    vault.write(R"({"clientID":"cid"})", "twitch");
    EXPECT_THROW(auth.credentials(), DecodeError);
    store->failWith(secretStatus::kUnavailable);
    EXPECT_FALSE(auth.connected());
    EXPECT_THROW(auth.credentials(), VaultError);
}

TEST_F(TwitchAuthTest, DisconnectForgetsTheCacheOnlyWhenTheItemIsGone) {
    EXPECT_NO_THROW(auth.disconnect()); // nothing stored
    const TwitchCredentials c{"cid", "at", "rt"};
    storeItem(c);
    http->answer([](const HTTPRequest&) { return reply(200, validJson("cid")); });
    EXPECT_EQ(auth.credentials(), c);

    store->failWith(secretStatus::kDenied);
    EXPECT_STREQ(thrown<VaultError>([&] { auth.disconnect(); }).what(),
                 "Keychain access failed (-25293). Check this app\u2019s Keychain permission.");
    EXPECT_EQ(auth.credentials(), c); // still cached
    store->failWith(std::nullopt);

    auth.disconnect();
    EXPECT_FALSE(auth.connected());
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
    EXPECT_EQ(http->sent().size(), 1u);
}

TEST_F(TwitchAuthTest, DisconnectDuringValidationOrRefreshSticks) {
    for (const bool duringRefresh : {false, true}) {
        SCOPED_TRACE(duringRefresh);
        storeItem({"cid", "at", "rt"});
        http->answer([&](const HTTPRequest& r) {
            if (pathOf(r) == "/oauth2/token") {
                auth.disconnect();
                return reply(200, R"({"access_token":"new","refresh_token":"rt2"})");
            }
            if (!duringRefresh)
                auth.disconnect();
            return duringRefresh && authorization(r) == "OAuth at" ? reply(401, "{}") : reply(200, validJson("cid"));
        });
        EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
        EXPECT_EQ(store->size(), 0u);
        const auto before = http->sent().size();
        EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
        EXPECT_EQ(http->sent().size(), before);
    }
}

TEST_F(TwitchAuthTest, ImportDuringAnOlderValidationWins) {
    storeItem({"cid", "old", "rt"});
    bool imported = false;
    http->answer([&](const HTTPRequest& r) {
        if (authorization(r) == "OAuth old" && !imported) {
            imported = true;
            auth.importToken("cid", "pasted");
        }
        return reply(200, validJson("cid"));
    });
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
    const TwitchCredentials pasted{"cid", "pasted", std::nullopt};
    EXPECT_EQ(stored(), pasted);
    const auto before = http->sent().size();
    EXPECT_EQ(auth.credentials(), pasted);
    EXPECT_EQ(http->sent().size(), before);
}

TEST_F(TwitchAuthTest, RefreshedPairIsKeptUnlessItsValidationRefusesIt) {
    const struct {
        std::function<HTTPReply()> newValidation;
        bool kept;
    } cases[] = {
        {[] { return reply(503, ""); }, true},
        {[]() -> HTTPReply { throw TransportError(TransportError::Kind::timedOut, "The request timed out."); }, true},
        {[] { return reply(401, "{}"); }, false},
        {[] { return reply(403, "{}"); }, false},
    };
    for (const auto& c : cases) {
        const TwitchCredentials old{"cid", "old", "r0"};
        storeItem(old);
        http = std::make_shared<ClockedTransport>(clock);
        TwitchAuth fresh(vault, http, [cl = clock] { return cl->now(); }, sleeper, kBase);
        bool newValid = false;
        http->answer([&](const HTTPRequest& r) {
            if (pathOf(r) == "/oauth2/token")
                return reply(200, R"({"access_token":"new","refresh_token":"r1"})");
            if (authorization(r) == "OAuth old")
                return reply(401, "{}");
            return newValid ? reply(200, validJson("cid")) : c.newValidation();
        });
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
                 "Keychain access failed (-25291). Check this app\u2019s Keychain permission.");
    store->failWith(std::nullopt);
    EXPECT_EQ(thrown<AdapterError>([&] { auth.credentials(); }).kind(), AdapterError::Kind::notConnected);
}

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
    EXPECT_THROW(sleeper.sleep(0, stop.get_token()), CancelledError);
    EXPECT_NO_THROW(sleeper.sleep(0.001, {}));
}

} // namespace
} // namespace skyvane
