/*
 * Finds out which YouTube channels are live, with one search request per creator, sent one after
 * another. fetch takes the key once, then for each creator builds the request, passes the reply
 * through checked, decodes it with the from_json overloads and lets observe turn the result into
 * an Observation. An exception from any step leaves fetch at once, so the observations gathered
 * for earlier creators are lost with it.
 */
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"

#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <array>

namespace skyvane {

namespace {

constexpr double kTtl = 1860;

// The reasons the Data API gives with a 403 when the quota is spent or requests come too fast.
bool isQuotaRefusal(const HTTPReply& reply) {
    // Matched exactly, case included; any other reason leaves the 403 to HTTP::checked.
    constexpr std::array<std::string_view, 4> kReasons = {"quotaExceeded", "rateLimitExceeded",
                                                          "dailyLimitExceeded", "userRateLimitExceeded"};
    nlohmann::json body;
    try {
        // json::parse turns the library's exceptions into DecodeError, so this one catch covers a
        // body that is not JSON, such as an HTML error page.
        body = json::parse(reply.data);
    } catch (const DecodeError&) {
        return false;
    }
    if (!body.is_object() || !body.contains("error") || !body["error"].is_object())
        return false;
    // A missing "errors" gives null here, which the array test below refuses. The value is a
    // temporary that the const reference keeps alive.
    const auto& errors = body["error"].value("errors", nlohmann::json());
    if (!errors.is_array())
        return false;
    for (const auto& e : errors) {
        // A malformed entry is skipped rather than ending the search, so a later entry can still
        // match.
        if (!e.is_object() || !e.contains("reason") || !e["reason"].is_string())
            continue;
        const auto reason = e["reason"].get<std::string>();
        for (auto known : kReasons)
            if (reason == known)
                return true;
    }
    return false;
}

Observation observe(const Creator& creator, const YouTubeAdapter::Search& search, TimePoint now) {
    // Only the first item counts, in line with maxResults=1 in searchRequest. No items, or a first
    // item without a videoId, falls through to unknown.
    if (!search.items.empty() && search.items.front().id.videoId) {
        const auto& item = search.items.front();
        const std::string& videoID = *item.id.videoId;
        Observation o = Observation::make(LiveState::live, now, kTtl);
        o.displayName = item.snippet.channelTitle;
        // After the fixed prefix the ID can reach only the query or fragment, never the host; an ID
        // with characters no opened link may hold (non-ASCII, a backslash) leaves no link at all.
        const std::string watch = "https://www." + std::string(hosts::kYouTubeWeb) + "/watch?v=" + videoID;
        // When either test fails the creator is still reported live, with title and session, just
        // without streamURL.
        if (isAbsoluteUrl(watch) && SafeLink::allows(watch, Platform::youtube))
            o.streamURL = watch;
        o.title = item.snippet.title;
        o.sessionID = videoID;
        return o;
    }
    // The link goes to the profile here, as there is no video to open.
    Observation o = Observation::make(LiveState::unknown, now, kTtl);
    o.streamURL = creator.profileURL();
    o.message = "No public live video found. YouTube search can be delayed or incomplete.";
    return o;
}

} // namespace

YouTubeAdapter::YouTubeAdapter(std::shared_ptr<const HTTPTransport> http, SecretProvider apiKey)
    : m_http(std::move(http)), m_apiKey(std::move(apiKey)) {}

std::string YouTubeAdapter::apiURL(std::string_view path) {
    return "https://" + std::string(hosts::kYouTubeApi) + std::string(path);
}

HTTPRequest YouTubeAdapter::searchRequest(const std::string& channelID, const std::string& apiKey) {
    return HTTP::request(apiURL("/youtube/v3/search"), {{"part", "snippet"},
                                                        {"channelId", channelID},
                                                        {"eventType", "live"},
                                                        {"type", "video"},
                                                        {"maxResults", "1"},
                                                        {"key", apiKey}});
}

std::string YouTubeAdapter::checked(const HTTPReply& reply, TimePoint now, TimePoint holdUntil) {
    // Has to come before HTTP::checked, which would treat this 403 as a refused key.
    if (reply.status == 403 && isQuotaRefusal(reply))
        throw AdapterError::rateLimited(holdUntil);
    return HTTP::checked(reply, now);
}

ObservationMap YouTubeAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                     std::stop_token stop) const {
    // Read once, so every request of this round carries the same key; an empty one ends the round
    // before anything is sent.
    const std::string key = m_apiKey();
    if (key.empty())
        throw AdapterError::notConnected();
    ObservationMap result;
    for (const auto& creator : creators) {
        // Tested before each request, so a stop during a long list does not start another search.
        throwIfCancelled(stop);
        // The handle is sent as channelId, so for this platform it must hold the channel's ID.
        const HTTPReply reply = m_http->send(searchRequest(creator.handle, key), stop);
        // The quota resets at a time the reply does not say; hold for one interval.
        const auto search = HTTP::decode<Search>(checked(reply, now, addSeconds(now, interval())));
        result[creator.id] = observe(creator, search, now);
    }
    return result;
}

void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item::ID& id) {
    json::requireObject(j, "id");
    // Absent or null is accepted, and observe then reports unknown; a videoId of another type
    // throws.
    id.videoId = json::optionalString(j, "videoId");
}

void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item::Snippet& snippet) {
    json::requireObject(j, "snippet");
    snippet.title = json::requireString(j, "title");
    snippet.channelTitle = json::requireString(j, "channelTitle");
}

void from_json(const nlohmann::json& j, YouTubeAdapter::Search::Item& item) {
    json::requireObject(j, "item");
    // The "id" object itself is required, even though the videoId inside it may be missing.
    item.id = json::member(j, "id").get<YouTubeAdapter::Search::Item::ID>();
    item.snippet = json::member(j, "snippet").get<YouTubeAdapter::Search::Item::Snippet>();
}

void from_json(const nlohmann::json& j, YouTubeAdapter::Search& search) {
    json::requireObject(j, "search");
    // Items are appended below, so anything already in the target must go first. An empty "items"
    // array is valid, a missing one throws, and one bad element fails the whole reply.
    search.items.clear();
    for (const auto& element : json::requireArray(j, "items"))
        search.items.push_back(element.get<YouTubeAdapter::Search::Item>());
}

} // namespace skyvane
