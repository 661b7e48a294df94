/*
 * Fills the four reply structs from parsed JSON through nlohmann's from_json hook, which get and
 * get_to find by argument-dependent lookup. Each reader insists on an object first, passing a
 * label for the kind of reply, and then takes its keys one at a time.
 */
#include "SkyvaneApp/Credentials/TwitchOAuthReplies.h"

#include "SkyvaneCore/base/JsonRead.h"

namespace skyvane {

void from_json(const nlohmann::json& j, DeviceCode& v) {
    json::requireObject(j, "device code");
    v.device_code = json::requireString(j, "device_code");
    v.user_code = json::requireString(j, "user_code");
    v.verification_uri = json::requireString(j, "verification_uri");
    v.interval = json::requireInteger(j, "interval");
    v.expires_in = json::requireInteger(j, "expires_in");
}

void from_json(const nlohmann::json& j, TwitchToken& v) {
    json::requireObject(j, "token");
    v.access_token = json::requireString(j, "access_token");
    // A grant without a refresh token is still accepted; the caller has to check the optional.
    v.refresh_token = json::optionalString(j, "refresh_token");
}

void from_json(const nlohmann::json& j, TwitchValidation& v) {
    json::requireObject(j, "validation");
    v.client_id = json::requireString(j, "client_id");
    v.expires_in = json::optionalInteger(j, "expires_in");
}

void from_json(const nlohmann::json& j, TwitchOAuthError& v) {
    json::requireObject(j, "error");
    v.message = json::optionalString(j, "message");
    v.error = json::optionalString(j, "error");
}

} // namespace skyvane
