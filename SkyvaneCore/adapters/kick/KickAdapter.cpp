/*
 * Turns a list of creators into live, offline or error observations using Kick's channels
 * endpoint. fetch takes the access token once and runs readChannels twice, first for digit-only
 * handles and then for the rest, pooling the replies in one list. observe then looks up each
 * creator in that pool through matches, which applies the same digit test that chose the query. An
 * exception from either pass leaves fetch with no result for any creator.
 */
#include "SkyvaneCore/adapters/kick/KickAdapter.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <algorithm>

namespace skyvane {

namespace {

constexpr double kTtl = 180;

// Finds the creator's channel in the pooled replies. No matching channel and a channel without an
// acceptable link end in the same missing-creator error, so a live or offline observation always
// has a link.
Observation observe(const Creator& creator, const std::vector<KickAdapter::Channel>& channels,
                    TimePoint now) {
    const auto channel = std::find_if(channels.begin(), channels.end(), [&](const KickAdapter::Channel& c) {
        return KickAdapter::matches(c, creator.handle);
    });
    // Built from the reply's slug because the handle may be a broadcaster ID, which is not the
    // page's path. The end test comes first since there is no slug to read without a match.
    const std::string link = channel == channels.end()
                                 ? std::string()
                                 : "https://" + std::string(hosts::kKickWeb) + "/" + channel->slug;
    // The order matters: the end test short-circuits before channel is dereferenced.
    if (channel == channels.end() || channel->slug.empty() || !isAbsoluteUrl(link) ||
        !SafeLink::allows(link, Platform::kick)) {
        Observation missing = Observation::make(LiveState::error, now, kTtl);
        missing.message = AdapterError::missingCreator().what();
        return missing;
    }
    const bool live = channel->stream.is_live;
    Observation o = Observation::make(live ? LiveState::live : LiveState::offline, now, kTtl);
    o.displayName = channel->slug;
    o.streamURL = link;
    o.title = channel->stream_title;
    // The start time identifies the broadcast. It is optional in the reply, so a live observation
    // may have no session ID.
    if (live)
        o.sessionID = channel->stream.start_time;
    return o;
}

} // namespace

KickAdapter::KickAdapter(std::shared_ptr<const HTTPTransport> http, SecretProvider accessToken)
    : m_http(std::move(http)), m_accessToken(std::move(accessToken)) {}

bool KickAdapter::isNumericHandle(std::string_view handle) {
    return isAsciiDigits(handle);
}

bool KickAdapter::matches(const Channel& channel, std::string_view handle) {
    // The ID is compared as text, so 42 matches "42" but not "0042".
    if (isNumericHandle(handle))
        return std::to_string(channel.broadcaster_user_id) == handle;
    return asciiLower(channel.slug) == asciiLower(handle);
}

HTTPRequest KickAdapter::channelsRequest(bool numeric, const std::vector<std::string>& handles,
                                         const std::string& accessToken) {
    std::vector<QueryItem> query;
    for (const auto& handle : handles)
        query.push_back({numeric ? "broadcaster_user_id" : "slug", handle});
    return HTTP::request("https://" + std::string(hosts::kKickApi) + "/public/v1/channels", query,
                         {{"Authorization", "Bearer " + accessToken}});
}

ObservationMap KickAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                  std::stop_token stop) const {
    if (creators.empty())
        return {};
    const std::string token = m_accessToken();
    // An empty token stops the pass before any request is sent.
    if (token.empty())
        throw AdapterError::notConnected();
    // Both passes share one pool, and find_if in observe takes the first match in it.
    std::vector<Channel> channels = readChannels(creators, true, token, now, stop);
    const std::vector<Channel> bySlug = readChannels(creators, false, token, now, stop);
    channels.insert(channels.end(), bySlug.begin(), bySlug.end());

    ObservationMap result;
    for (const auto& creator : creators)
        result[creator.id] = observe(creator, channels, now);
    return result;
}

std::vector<KickAdapter::Channel> KickAdapter::readChannels(const std::vector<Creator>& creators,
                                                            bool numeric, const std::string& token,
                                                            TimePoint now, std::stop_token stop) const {
    std::vector<std::string> handles;
    // Each handle passes this filter in exactly one of the two calls, so none is requested both
    // ways.
    for (const auto& creator : creators)
        if (isNumericHandle(creator.handle) == numeric)
            handles.push_back(creator.handle);
    std::vector<Channel> channels;
    // With 120 handles the ranges are 0 to 50, 50 to 100 and 100 to 120; min keeps the last one
    // inside the vector. With no handles the loop sends nothing.
    for (std::size_t start = 0; start < handles.size(); start += kChunkSize) {
        const auto first = handles.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last =
            handles.begin() + static_cast<std::ptrdiff_t>(std::min(start + kChunkSize, handles.size()));
        const HTTPRequest request = channelsRequest(numeric, std::vector<std::string>(first, last), token);
        // Checked before each chunk, so a stop between requests prevents the next one.
        throwIfCancelled(stop);
        auto reply = HTTP::decode<Response>(HTTP::checked(m_http->send(request, stop), now));
        channels.insert(channels.end(), reply.data.begin(), reply.data.end());
    }
    return channels;
}

void from_json(const nlohmann::json& j, KickAdapter::Stream& stream) {
    json::requireObject(j, "stream");
    stream.is_live = json::requireBool(j, "is_live");
    // Optional, so a stream without a start time still decodes.
    stream.start_time = json::optionalString(j, "start_time");
}

void from_json(const nlohmann::json& j, KickAdapter::Channel& channel) {
    json::requireObject(j, "channel");
    channel.broadcaster_user_id = json::requireInteger(j, "broadcaster_user_id");
    channel.slug = json::requireString(j, "slug");
    channel.stream_title = json::optionalString(j, "stream_title");
    channel.stream = json::member(j, "stream").get<KickAdapter::Stream>();
}

void from_json(const nlohmann::json& j, KickAdapter::Response& response) {
    json::requireObject(j, "response");
    // The loop appends, so entries already in the target must go first.
    response.data.clear();
    for (const auto& element : json::requireArray(j, "data"))
        response.data.push_back(element.get<KickAdapter::Channel>());
}

} // namespace skyvane
