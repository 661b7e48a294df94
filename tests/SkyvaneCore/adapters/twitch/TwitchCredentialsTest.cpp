/*
 * These tests fix the JSON form in which Twitch credentials are stored, converting in both
 * directions through nlohmann::json. The client id and access token are required strings, while
 * the refresh token is optional.
 */
#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"

#include "SkyvaneCore/base/DecodeError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

TEST(TwitchCredentialsTest, EncodesTheRefreshTokenOnlyWhenThereIsOne) {
    struct Case {
        TwitchCredentials credentials;
        const char* json;
    };
    // No refresh token means no key, not a null. An empty refresh token still counts as present
    // and is written out.
    const Case cases[] = {
        {{"cid", "at", "rt"}, R"({"accessToken":"at","clientID":"cid","refreshToken":"rt"})"},
        {{"cid", "at", std::nullopt}, R"({"accessToken":"at","clientID":"cid"})"},
        {{"", "", ""}, R"({"accessToken":"","clientID":"","refreshToken":""})"},
    };
    for (const auto& c : cases) {
        const nlohmann::json encoded = c.credentials;
        // Parsed values are compared, not text, so the order of the keys does not matter.
        EXPECT_EQ(encoded, nlohmann::json::parse(c.json)) << c.json;
        EXPECT_EQ(encoded.get<TwitchCredentials>(), c.credentials) << c.json;
    }
}

TEST(TwitchCredentialsTest, DecodesWhatTheSignInStored) {
    struct Case {
        const char* json;
        TwitchCredentials credentials;
    };
    // A null refresh token reads the same as an absent one, and the unknown key "scopes" is
    // ignored.
    const Case cases[] = {
        {R"({"clientID":"cid","accessToken":"at","refreshToken":"rt"})", {"cid", "at", "rt"}},
        {R"({"clientID":"cid","accessToken":"at","refreshToken":null})", {"cid", "at", std::nullopt}},
        {R"({"clientID":"cid","accessToken":"at"})", {"cid", "at", std::nullopt}},
        {R"({"clientID":"cid","accessToken":"at","scopes":["x"]})", {"cid", "at", std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nlohmann::json::parse(c.json).get<TwitchCredentials>(), c.credentials) << c.json;
}

TEST(TwitchCredentialsTest, RefusesARecordWithoutItsStrings) {
    // A refresh token may be null but not a number, and an array cannot replace the object.
    const char* cases[] = {
        R"({"accessToken":"at","refreshToken":"rt"})",
        R"({"clientID":null,"accessToken":"at"})",
        R"({"clientID":"cid"})",
        R"({"clientID":"cid","accessToken":42})",
        R"({"clientID":"cid","accessToken":["at"]})",
        R"({"clientID":"cid","accessToken":"at","refreshToken":7})",
        R"(["cid","at"])",
    };
    // The texts are valid JSON, so the DecodeError comes from the conversion and not from the
    // parser.
    for (const char* json : cases)
        EXPECT_THROW(nlohmann::json::parse(json).get<TwitchCredentials>(), DecodeError) << json;
}

} // namespace
