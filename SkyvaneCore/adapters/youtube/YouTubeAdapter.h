#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/engine/SecretProvider.h"
#include "SkyvaneCore/http/HTTPReply.h"
#include "SkyvaneCore/http/HTTPRequest.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// YouTube through the Data API search endpoint, one channel at a time. Never reports offline: a
// channel not found live is unknown. Quota-bound. Stateless; fetch may run on any thread.
class YouTubeAdapter : public PlatformAdapter {
public:
    struct Search {
        struct Item {
            struct ID {
                std::optional<std::string> videoId;
            };
            struct Snippet {
                std::string title;
                std::string channelTitle;
            };
            ID id;
            Snippet snippet;
        };
        std::vector<Item> items;
    };

    YouTubeAdapter(std::shared_ptr<const HTTPTransport> http, SecretProvider apiKey);

    Platform platform() const override { return Platform::youtube; }
    double interval() const override { return checkInterval(platform()); }
    bool quotaBound() const override { return true; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

    // GET /youtube/v3/search for the channel's live video; the key travels in the query.
    static HTTPRequest searchRequest(const std::string& channelID, const std::string& apiKey);
    // The Data API URL of a path ("/youtube/v3/channels").
    static std::string apiURL(std::string_view path);
    // HTTP::checked, but a 403 whose reason is a spent quota or a rate limit is rateLimited until
    // `holdUntil` rather than unauthorized.
    static std::string checked(const HTTPReply& reply, TimePoint now, TimePoint holdUntil);

private:
    std::shared_ptr<const HTTPTransport> m_http;
    SecretProvider m_apiKey;
};

void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item::ID& id);
void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item::Snippet& snippet);
void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item& item);
void from_json(const nlohmann::json& j, YouTubeAdapter::Search& search);

} // namespace skyvane
