/*
 * Answers which creators are live by joining two Helix replies. fetch builds the headers once and
 * splits the creators into batches; fetchBatch requests users and streams for the same logins
 * concurrently, and observe links a handle to a user and that user's ID to a stream. The users
 * reply decides whether a creator exists, the streams reply only whether they are live. An
 * exception in one batch ends the whole fetch, including batches already read.
 */
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"

#include <algorithm>
#include <future>

namespace skyvane {

namespace {

constexpr double kTtl = 180;

std::string apiURL(std::string_view path) {
    return "https://" + std::string(hosts::kTwitchApi) + std::string(path);
}

// Decodes each element through the from_json overload for T, keeping the reply's order. An empty
// array gives an empty vector.
template <class T> std::vector<T> arrayOf(const nlohmann::json& j, std::string_view key) {
    std::vector<T> out;
    for (const auto& element : json::requireArray(j, key))
        out.push_back(element.get<T>());
    return out;
}

// The handle is matched to a login ignoring ASCII case, then the user's ID to a stream. No user is
// an error; a user without a stream is offline.
Observation observe(const Creator& creator, const TwitchAdapter::Users& users,
                    const TwitchAdapter::Streams& streams, TimePoint now) {
    const auto user = std::find_if(users.data.begin(), users.data.end(), [&](const TwitchAdapter::User& u) {
        return asciiLower(u.login) == asciiLower(creator.handle);
    });
    if (user == users.data.end()) {
        Observation missing = Observation::make(LiveState::error, now, kTtl);
        missing.message = AdapterError::missingCreator().what();
        return missing;
    }
    const auto stream =
        std::find_if(streams.data.begin(), streams.data.end(), [&](const TwitchAdapter::Stream& s) {
            // Both conditions are needed: an entry for this user with another type counts as
            // offline.
            return s.user_id == user->id && s.type == "live";
        });
    const bool live = stream != streams.data.end();
    Observation o = Observation::make(live ? LiveState::live : LiveState::offline, now, kTtl);
    o.displayName = user->display_name;
    // A value that is not an absolute URL leaves the avatar unset without failing the observation.
    if (isAbsoluteUrl(user->profile_image_url))
        o.avatarURL = user->profile_image_url;
    o.streamURL = creator.profileURL();
    // stream is the end iterator when not live, so its fields may be read only in this branch.
    if (live) {
        o.title = stream->title;
        o.sessionID = stream->id;
    }
    return o;
}

} // namespace

TwitchAdapter::TwitchAdapter(std::shared_ptr<const HTTPTransport> http, TwitchCredentialsProvider credentials)
    : m_http(std::move(http)), m_credentials(std::move(credentials)) {}

std::map<std::string, std::string> TwitchAdapter::headers(const TwitchCredentials& credentials) {
    if (credentials.clientID.empty() || credentials.accessToken.empty())
        throw AdapterError::notConnected();
    return {{"Client-Id", credentials.clientID}, {"Authorization", "Bearer " + credentials.accessToken}};
}

HTTPRequest TwitchAdapter::usersRequest(const std::vector<std::string>& logins,
                                        const std::map<std::string, std::string>& headers) {
    std::vector<QueryItem> query;
    for (const auto& login : logins)
        query.push_back({"login", login});
    return HTTP::request(apiURL("/helix/users"), query, headers);
}

HTTPRequest TwitchAdapter::streamsRequest(const std::vector<std::string>& logins,
                                          const std::map<std::string, std::string>& headers) {
    // 100 equals kBatchSize, so one page has room for a stream from every login of a full batch.
    // Raising the batch size alone would break that, as no second page is requested.
    std::vector<QueryItem> query{{"first", "100"}};
    for (const auto& login : logins)
        query.push_back({"user_login", login});
    return HTTP::request(apiURL("/helix/streams"), query, headers);
}

ObservationMap TwitchAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                    std::stop_token stop) const {
    if (creators.empty())
        return {};
    // This throws before any request when a credential is empty. The empty-list return above comes
    // first, so a pass without creators never asks for credentials.
    const auto requestHeaders = headers(m_credentials());
    ObservationMap result;
    // With 250 creators the batches are 0 to 100, 100 to 200 and 200 to 250. They run one after
    // another.
    for (std::size_t start = 0; start < creators.size(); start += kBatchSize) {
        const auto end =
            creators.begin() + static_cast<std::ptrdiff_t>(std::min(start + kBatchSize, creators.size()));
        const std::vector<Creator> batch(creators.begin() + static_cast<std::ptrdiff_t>(start), end);
        for (auto& [id, observation] : fetchBatch(batch, now, requestHeaders, stop))
            result[id] = std::move(observation);
    }
    return result;
}

ObservationMap TwitchAdapter::fetchBatch(const std::vector<Creator>& batch, TimePoint now,
                                         const std::map<std::string, std::string>& headers,
                                         std::stop_token stop) const {
    std::vector<std::string> logins;
    for (const auto& creator : batch)
        logins.push_back(creator.handle);
    const HTTPRequest users = usersRequest(logins, headers);
    const HTTPRequest streams = streamsRequest(logins, headers);
    // Last check before the two requests start; afterwards both rely on their stop tokens.
    throwIfCancelled(stop);

    // The streams request runs beside the users request; a users failure stops it and waits for it.
    std::stop_source streamsStop;
    // A separate stop source lets a users failure cancel the streams request, which the caller's
    // token could not do. This callback passes the caller's own stop on to it.
    const std::stop_callback forward(stop, [&streamsStop] { streamsStop.request_stop(); });
    // The task holds a reference to the local streams request, so it must finish before this
    // function returns. The launch::async policy starts it at once; a deferred task would wait
    // until get.
    auto streamsReply = std::async(std::launch::async, [this, &streams, token = streamsStop.get_token()] {
        return m_http->send(streams, token);
    });
    Users userReply;
    try {
        userReply = HTTP::decode<Users>(HTTP::checked(m_http->send(users, stop), now));
    } catch (...) {
        // Stop comes before wait, so the wait is not for a request left to run its full course.
        streamsStop.request_stop();
        streamsReply.wait();
        throw;
    }
    // get rethrows whatever the send threw on the other thread.
    const auto streamReply = HTTP::decode<Streams>(HTTP::checked(streamsReply.get(), now));

    ObservationMap result;
    // Every creator in the batch gets an entry, including those Twitch did not return.
    for (const auto& creator : batch)
        result[creator.id] = observe(creator, userReply, streamReply, now);
    return result;
}

void from_json(const nlohmann::json& j, TwitchAdapter::User& user) {
    json::requireObject(j, "user");
    user.id = json::requireString(j, "id");
    user.login = json::requireString(j, "login");
    user.display_name = json::requireString(j, "display_name");
    user.profile_image_url = json::requireString(j, "profile_image_url");
}

void from_json(const nlohmann::json& j, TwitchAdapter::Users& users) {
    json::requireObject(j, "users");
    // Elements are decoded one by one, so an exception from a single user fails the whole reply.
    users.data = arrayOf<TwitchAdapter::User>(j, "data");
}

void from_json(const nlohmann::json& j, TwitchAdapter::Stream& stream) {
    json::requireObject(j, "stream");
    stream.id = json::requireString(j, "id");
    stream.user_id = json::requireString(j, "user_id");
    stream.title = json::requireString(j, "title");
    stream.type = json::requireString(j, "type");
}

void from_json(const nlohmann::json& j, TwitchAdapter::Streams& streams) {
    json::requireObject(j, "streams");
    streams.data = arrayOf<TwitchAdapter::Stream>(j, "data");
}

} // namespace skyvane
