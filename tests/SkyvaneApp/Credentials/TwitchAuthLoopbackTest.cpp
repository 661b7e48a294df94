// One real round of sign-in and refresh: CurlTransport against a loopback OAuth server.
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "SkyvaneCore/http/CurlTransport.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"
#include "tests/support/LoopbackHttpServer.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace skyvane {
namespace {

// A file that cannot be opened leaves the stream empty, so one check covers both an absent and an
// empty fixture. Without it the server would send an empty body and the test would fail far from
// the cause.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(SKYVANE_FIXTURES) + "/twitch-oauth/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (out.str().empty())
        throw std::runtime_error("missing fixture " + name);
    return out.str();
}

// Returns at once, so the polling interval costs no time while the rest of the flow runs on the
// system clock.
class NoWait : public Sleeper {
public:
    void sleep(double, std::stop_token) override {}
};

TEST(TwitchAuthLoopback, SignsInAndRefreshesThroughCurl) {
    std::atomic<int> polls{0};
    std::atomic<bool> expiring{false};
    // The order of the branches matters. A refresh also goes to /oauth2/token and is matched
    // first, so it does not count as a poll. Of the device polls, the first gets 400 with the
    // pending body and the next one the token.
    test::LoopbackHttpServer server([&](const test::LoopbackHttpServer::Request& r) {
        test::LoopbackHttpServer::Response res;
        res.headers = {{"Content-Type", "application/json"}};
        const auto auth = r.headers.count("authorization") ? r.headers.at("authorization") : "";
        if (r.target == "/oauth2/device")
            res.body = fixture("device.json");
        else if (r.target == "/oauth2/token" && r.body.find("grant_type=refresh_token") != std::string::npos)
            res.body = fixture("refreshed.json");
        else if (r.target == "/oauth2/token" && polls++ == 0) {
            res.status = 400;
            res.body = fixture("pending.json");
        } else if (r.target == "/oauth2/token")
            res.body = fixture("token.json");
        else if (r.target == "/oauth2/validate" && auth == "OAuth loopback-access-1")
            res.body = fixture(expiring ? "validate-expiring.json" : "validate.json");
        else if (r.target == "/oauth2/validate" && auth == "OAuth loopback-access-2")
            res.body = fixture("validate.json");
        else
            res.status = 401;
        return res;
    });

    auto store = std::make_shared<test::MemorySecretStore>();
    const KeychainVault vault("com.mossgateapplications.skyvane", store);
    auto http = std::make_shared<CurlTransport>();
    auto sleeper = std::make_shared<NoWait>();
    const std::string base = server.url("");

    // The base URL sends every request to the loopback server in place of Twitch.
    TwitchAuth auth(vault, http, systemNow, sleeper, base);
    std::string shownCode;
    // The first callback is left null, so sign-in has to work without it.
    auth.signIn("loopback-client", {nullptr, [&](const DeviceCode& c) { shownCode = c.user_code; }});
    EXPECT_EQ(shownCode, "WXYZ-1234");
    EXPECT_EQ(nlohmann::json::parse(*vault.read("twitch")),
              nlohmann::json::parse(R"({"clientID":"loopback-client","accessToken":"loopback-access-1",
                                        "refreshToken":"loopback-refresh-1"})"));

    const auto requests = server.requests();
    // The device request, a pending poll, the granted poll and the validation.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "client_id=loopback-client&scopes=");
    EXPECT_EQ(requests[2].body, "client_id=loopback-client&device_code=loopback-device-code&grant_type="
                                "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&scopes=");
    EXPECT_EQ(requests[3].method, "GET");
    EXPECT_EQ(requests[3].target, "/oauth2/validate");

    // A later run finds the pair close to expiry and renews it.
    expiring = true;
    // A new object has no validated pair in memory, so it must load the stored one and validate
    // it.
    TwitchAuth later(vault, http, systemNow, sleeper, base);
    const TwitchCredentials renewed{"loopback-client", "loopback-access-2", "loopback-refresh-2"};
    EXPECT_EQ(later.credentials(), renewed);
    // The renewed pair must be saved as well as returned, since the next run starts from the
    // vault.
    EXPECT_EQ(nlohmann::json::parse(*vault.read("twitch")).get<TwitchCredentials>(), renewed);
    const auto all = server.requests();
    // Three more than before: the old token's validation, the refresh, and the new token's
    // validation.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[5].body,
              "client_id=loopback-client&grant_type=refresh_token&refresh_token=loopback-refresh-1");
    EXPECT_EQ(all[6].headers.at("authorization"), "OAuth loopback-access-2");
}

} // namespace
} // namespace skyvane
