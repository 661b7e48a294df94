#pragma once

#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"
#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/http/HTTPRequest.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace skyvane {

// Twitch through the Helix users and streams endpoints, 100 creators per batch, the two requests of a
// batch in flight together. Credentials are asked for once per fetch. Stateless; fetch may run on any thread.
class TwitchAdapter : public PlatformAdapter {
public:
    static constexpr std::size_t kBatchSize = 100;

    struct User {
        std::string id;
        std::string login;
        std::string display_name;
        std::string profile_image_url;
    };
    struct Users {
        std::vector<User> data;
    };
    struct Stream {
        std::string id;
        std::string user_id;
        std::string title;
        std::string type;
    };
    struct Streams {
        std::vector<Stream> data;
    };

    TwitchAdapter(std::shared_ptr<const HTTPTransport> http, TwitchCredentialsProvider credentials);

    Platform platform() const override { return Platform::twitch; }
    double interval() const override { return checkInterval(platform()); }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

    // "Client-Id" and "Authorization: Bearer ..."; notConnected when either value is empty.
    static std::map<std::string, std::string> headers(const TwitchCredentials& credentials);
    // GET /helix/users with one "login" per handle, in order.
    static HTTPRequest usersRequest(const std::vector<std::string>& logins,
                                    const std::map<std::string, std::string>& headers);
    // GET /helix/streams with "first" = "100", then one "user_login" per handle, in order.
    static HTTPRequest streamsRequest(const std::vector<std::string>& logins,
                                      const std::map<std::string, std::string>& headers);

private:
    ObservationMap fetchBatch(const std::vector<Creator>& batch, TimePoint now,
                              const std::map<std::string, std::string>& headers, std::stop_token stop) const;

    std::shared_ptr<const HTTPTransport> m_http;
    TwitchCredentialsProvider m_credentials;
};

void from_json(const nlohmann::json& j, TwitchAdapter::User& user);
void from_json(const nlohmann::json& j, TwitchAdapter::Users& users);
void from_json(const nlohmann::json& j, TwitchAdapter::Stream& stream);
void from_json(const nlohmann::json& j, TwitchAdapter::Streams& streams);

} // namespace skyvane
