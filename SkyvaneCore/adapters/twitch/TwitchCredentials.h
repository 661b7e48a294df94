#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace skyvane {

// The signed-in user's Twitch token; stored as JSON in the secret store, handed to the adapter
// and the validator through a provider.
struct TwitchCredentials {
    std::string clientID;
    std::string accessToken;
    std::optional<std::string> refreshToken;

    bool operator==(const TwitchCredentials&) const = default;
};

// Returns valid credentials or throws (AdapterError::notConnected when there are none).
using TwitchCredentialsProvider = std::function<TwitchCredentials()>;

void to_json(nlohmann::json& j, const TwitchCredentials& c);
void from_json(const nlohmann::json& j, TwitchCredentials& c);

} // namespace skyvane
