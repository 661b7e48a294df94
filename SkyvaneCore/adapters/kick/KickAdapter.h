#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/engine/SecretProvider.h"
#include "SkyvaneCore/http/HTTPRequest.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// Kick through the public channels endpoint: numeric handles by broadcaster ID, then the others by
// slug, 50 per request, one request at a time. Stateless; fetch may run on any thread.
class KickAdapter : public PlatformAdapter {
public:
    static constexpr std::size_t kChunkSize = 50;

    struct Stream {
        bool is_live = false;
        std::optional<std::string> start_time;
    };
    struct Channel {
        std::int64_t broadcaster_user_id = 0;
        std::string slug;
        std::optional<std::string> stream_title;
        Stream stream;
    };
    struct Response {
        std::vector<Channel> data;
    };

    KickAdapter(std::shared_ptr<const HTTPTransport> http, SecretProvider accessToken);

    Platform platform() const override { return Platform::kick; }
    double interval() const override { return checkInterval(platform()); }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

    // A handle of digits only names a broadcaster ID; any other is a channel slug.
    static bool isNumericHandle(std::string_view handle);
    // GET /public/v1/channels with one "broadcaster_user_id" (numeric) or "slug" item per handle.
    static HTTPRequest channelsRequest(bool numeric, const std::vector<std::string>& handles,
                                       const std::string& accessToken);
    // Whether the channel is the one the handle names (ID exactly, or slug ignoring case).
    static bool matches(const Channel& channel, std::string_view handle);

private:
    std::vector<Channel> readChannels(const std::vector<Creator>& creators, bool numeric,
                                      const std::string& token, TimePoint now, std::stop_token stop) const;

    std::shared_ptr<const HTTPTransport> m_http;
    SecretProvider m_accessToken;
};

void from_json(const nlohmann::json& j, KickAdapter::Stream& stream);
void from_json(const nlohmann::json& j, KickAdapter::Channel& channel);
void from_json(const nlohmann::json& j, KickAdapter::Response& response);

} // namespace skyvane
