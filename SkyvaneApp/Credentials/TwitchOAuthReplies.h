#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace skyvane {

// Twitch's answer to a device authorization request; keys as Twitch spells them.
struct DeviceCode {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    long long interval = 0;   // seconds between polls
    long long expires_in = 0; // seconds the code lives

    bool operator==(const DeviceCode&) const = default;
};

// A token grant (device code or refresh).
struct TwitchToken {
    std::string access_token;
    std::optional<std::string> refresh_token;
};

// The validation endpoint's answer.
struct TwitchValidation {
    std::string client_id;
    std::optional<long long> expires_in; // seconds left
};

// The body of a 400 reply while polling.
struct TwitchOAuthError {
    std::optional<std::string> message;
    std::optional<std::string> error;
};

// Strict readers: required keys must hold their type; unknown keys are ignored; null is absent.
void from_json(const nlohmann::json& j, DeviceCode& v);
void from_json(const nlohmann::json& j, TwitchToken& v);
void from_json(const nlohmann::json& j, TwitchValidation& v);
void from_json(const nlohmann::json& j, TwitchOAuthError& v);

} // namespace skyvane
