/*
 * Converts Twitch credentials to and from JSON, with the same three keys in both directions so
 * that a stored value reads back equal.
 */
#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"

#include "SkyvaneCore/base/JsonRead.h"

#include <nlohmann/json.hpp>

namespace skyvane {

void to_json(nlohmann::json& j, const TwitchCredentials& c) {
    j = nlohmann::json::object();
    j["clientID"] = c.clientID;
    j["accessToken"] = c.accessToken;
    // The key is left out when there is no refresh token, and reading treats it as optional.
    if (c.refreshToken)
        j["refreshToken"] = *c.refreshToken;
}

void from_json(const nlohmann::json& j, TwitchCredentials& c) {
    json::requireObject(j, "credentials");
    c.clientID = json::requireString(j, "clientID");
    c.accessToken = json::requireString(j, "accessToken");
    c.refreshToken = json::optionalString(j, "refreshToken");
}

} // namespace skyvane
