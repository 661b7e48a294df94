/*
 * Checks the parts of the HTTP layer that need no network: building requests and form bodies,
 * normalising reply headers, mapping a status to a body or an AdapterError, and decoding JSON.
 * Replies made by HTTPReply::make go through HTTP::checked with the fixed time kNow, so rate-limit
 * resets can be compared exactly. thrown() turns the expected exception into a value for the tests
 * to inspect.
 */
#include "SkyvaneCore/http/HTTP.h"

#include "SkyvaneCore/base/IsoDate.h"

#include <gtest/gtest.h>

using namespace skyvane;

namespace {

// This is 1780315200 in epoch seconds, the base for the ratelimit-reset rows below.
TimePoint kNow = *parseIsoDate("2026-06-01T12:00:00Z");

// If checked() returns normally, a failure is recorded and invalidResponse comes back, a kind that
// none of the callers here expects.
AdapterError thrown(const HTTPReply& reply) {
    try {
        HTTP::checked(reply, kNow);
    } catch (const AdapterError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for status " << reply.status;
    return AdapterError::invalidResponse();
}

HTTPReply reply429(std::vector<std::pair<std::string, std::string>> headers) {
    return HTTPReply::make("", 429, headers);
}

} // namespace

TEST(HTTP, RequestKeepsOrReplacesTheQuery) {
    EXPECT_EQ(HTTP::request("https://api.example.test/a?x=1").url, "https://api.example.test/a?x=1");
    // The given pairs replace the old query, so x=1 is gone, and they keep their order, b before
    // a. Reserved characters are percent-encoded, a space becomes %20 rather than +, and ~ stays
    // as it is.
    const auto r = HTTP::request("https://api.example.test/a?x=1", {{"b", "2 3"}, {"a", "x/y:z~+&="}});
    EXPECT_EQ(r.url, "https://api.example.test/a?b=2%203&a=x%2Fy%3Az~%2B%26%3D");
    // The new query goes in front of the fragment; behind it, it would be part of the fragment and
    // never reach a server.
    EXPECT_EQ(HTTP::request("https://a.test/p?x=1#frag", {{"q", "1"}}).url, "https://a.test/p?q=1#frag");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.timeout, 20);
}

TEST(HTTP, HeaderValuesThatCouldAddHeadersAreRefused) {
    for (const std::string& bad :
         std::vector<std::string>{"Bearer a\r\nX-Evil: 1", "a\nb", std::string("a\0b", 3)})
        EXPECT_THROW(HTTP::request("https://a.test/", {}, {{"Authorization", bad}}), AdapterError);
    EXPECT_EQ(HTTP::request("https://a.test/", {}, {{"Authorization", "Bearer abc"}}).headers.size(), 1u);
}

TEST(HTTP, FormSortsAndEncodesFields) {
    // grant_type is passed first but comes out second, so the body does not depend on the order
    // the caller used.
    const auto r =
        HTTP::form("https://id.example.test/token",
                   {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}, {"client_id", "a b~"}});
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "client_id=a%20b~&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(r.timeout, 20);
}

TEST(HTTP, ReplyHeaderNamesAreLowerCasedLaterWins) {
    const auto reply = HTTPReply::make("b", 200, {{"Retry-After", "1"}, {"RETRY-AFTER", "2"}, {"X-A", "v"}});
    EXPECT_EQ(reply.headers.at("retry-after"), "2");
    EXPECT_EQ(reply.headers.at("x-a"), "v");
}

TEST(HTTP, CheckedMapsStatuses) {
    for (int s : {200, 201, 204, 299}) // every 2xx is a success
        EXPECT_EQ(HTTP::checked(HTTPReply::make("body", s, {}), kNow), "body") << s;
    for (int s : {401, 403})
        EXPECT_EQ(thrown(HTTPReply::make("", s, {})).kind(), AdapterError::Kind::unauthorized);
    // Statuses with no meaning of their own here become service errors, 1xx and unfollowed 3xx
    // included, with the number in the text.
    for (int s : {100, 199, 300, 302, 404, 500}) {
        const auto e = thrown(HTTPReply::make("", s, {}));
        EXPECT_EQ(e.kind(), AdapterError::Kind::service);
        EXPECT_EQ(std::string(e.what()),
                  "The platform could not complete the check (HTTP " + std::to_string(s) + ").");
    }
    EXPECT_EQ(std::string(AdapterError::unauthorized().what()),
              "Access expired or was denied. Reconnect in Settings.");
    EXPECT_EQ(AdapterError::unauthorized().state(), LiveState::notConnected);
    EXPECT_EQ(AdapterError::service(500).state(), LiveState::error);
}

TEST(HTTP, RateLimitResetsAreFiniteAndBoundedToAnHour) {
    // A usable value counts from kNow, an unusable one gives 300, and 3600 is the ceiling. So 7200
    // is cut to 3600, but 1e300 counts as unusable. 1780317000 is kNow plus 1800 and beats the
    // Retry-After of 30. An unusable ratelimit-reset falls back to Retry-After, as the last row
    // shows with 45.
    const struct {
        std::vector<std::pair<std::string, std::string>> headers;
        double secondsAfterNow;
    } cases[] = {
        {{{"Retry-After", "30"}}, 30},
        {{}, 300},
        {{{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 300},
        {{{"retry-after", "inf"}}, 300},
        {{{"retry-after", "nan"}}, 300},
        {{{"retry-after", "-5"}}, 300},
        {{{"retry-after", "1e300"}}, 300},
        {{{"retry-after", "7200"}}, 3600},
        {{{"retry-after", "30"}, {"ratelimit-reset", "1780317000"}}, 1800}, // epoch seconds win
        {{{"ratelimit-reset", "9999999999"}}, 3600},
        {{{"ratelimit-reset", "99999999999"}}, 300}, // implausible: absent
        {{{"ratelimit-reset", "inf"}, {"retry-after", "45"}}, 45},
    };
    for (const auto& c : cases) {
        const auto e = thrown(reply429(c.headers));
        EXPECT_EQ(e.kind(), AdapterError::Kind::rateLimited);
        // One row has no headers, and back() on an empty vector is undefined, hence the check
        // before it.
        EXPECT_DOUBLE_EQ(secondsBetween(kNow, e.resetAt()), c.secondsAfterNow)
            << (c.headers.empty() ? "" : c.headers.back().second);
    }
}

namespace {
struct Pair {
    std::string a;
};
// nlohmann finds this by argument-dependent lookup, so it must stay in the same namespace as Pair.
void from_json(const nlohmann::json& j, Pair& p) {
    p.a = json::requireString(j, "a");
}
} // namespace

TEST(HTTP, DecodeTurnsEveryFailureIntoInvalidResponse) {
    EXPECT_EQ(HTTP::decode<Pair>(R"({"a":"x","extra":1})").a, "x");
    // Broken JSON, the wrong top-level type, a wrong or null field and a byte that is not UTF-8
    // must all end in the same error text, so no parser exception reaches the caller.
    for (const char* bad : {"", "{", "[]", R"({"a":1})", R"({"a":null})", "{\"a\":\"\xff\"}"}) {
        try {
            HTTP::decode<Pair>(bad);
            ADD_FAILURE() << bad;
        } catch (const AdapterError& e) {
            EXPECT_EQ(std::string(e.what()), "The platform returned an unexpected response.");
        }
    }
}
