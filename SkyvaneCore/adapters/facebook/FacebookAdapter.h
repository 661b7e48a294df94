#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/http/HTTPRequest.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// The token of one Page, read at every call; empty or a thrown AdapterError::notConnected means none.
using FacebookTokenProvider = std::function<std::string(const std::string& pageID)>;

// Facebook Pages through the Graph API live-videos edge, one Page after another, each with its own
// token. Per-Page failures become that creator's observation; only a rate limit (and cancellation)
// fails the whole check. Never reports offline. Stateless; fetch may run on any thread.
class FacebookAdapter : public PlatformAdapter {
public:
    struct Failure {
        struct Detail {
            long long code = 0;
        };
        Detail error;
    };
    struct Video {
        std::string id;
        std::string status;
        std::optional<std::string> broadcast_start_time;
        std::optional<std::string> title;
        std::optional<std::string> permalink_url;
    };
    struct Page {
        std::vector<Video> data;
    };

    FacebookAdapter(std::shared_ptr<const HTTPTransport> http, FacebookTokenProvider accessToken);

    Platform platform() const override { return Platform::facebook; }
    double interval() const override { return checkInterval(platform()); }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

    // A Page ID is digits only; other handles are profile shortcuts.
    static bool isPageID(std::string_view handle);
    // "https://graph.facebook.com/v26.0/" + pageID; only for a checked Page ID.
    static std::string pageURL(const std::string& pageID);
    // GET of the Page's own live videos, with "Authorization: Bearer ...".
    static HTTPRequest liveVideosRequest(const std::string& pageID, const std::string& accessToken);

private:
    Observation check(const Creator& creator, TimePoint now, std::stop_token stop) const;

    std::shared_ptr<const HTTPTransport> m_http;
    FacebookTokenProvider m_accessToken;
};

void from_json(const nlohmann::json& j, FacebookAdapter::Failure::Detail& detail);
void from_json(const nlohmann::json& j, FacebookAdapter::Failure& failure);
void from_json(const nlohmann::json& j, FacebookAdapter::Video& video);
void from_json(const nlohmann::json& j, FacebookAdapter::Page& page);

} // namespace skyvane
