/*
 * Checks Facebook Pages one after another for a running broadcast and turns each outcome into an
 * Observation. fetch sets aside handles that are not Page IDs; for the rest, check obtains the
 * token, sends the request, looks for a Graph error, judges the HTTP status and passes the parsed
 * reply to observe. A failure stays with its own creator, except that a rate limit or a
 * cancellation leaves fetch as an exception, and the results gathered so far go with it. The
 * from_json functions decide which fields a reply must have.
 */
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/InternetDate.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <algorithm>
#include <optional>

namespace skyvane {

namespace {

constexpr double kTtl = 180;
// Used when a Graph error code reports the limit; the wait is fixed and not taken from the reply.
// A limit met at 12:00:00 gives 12:05:00.
constexpr double kGraphRetrySeconds = 300;

// The Graph error of a reply of any status, mapped to the error it stands for; nullopt when the body
// is not a Graph error. Most bodies have no "error" at all and are passed over without a throw.
std::optional<AdapterError> graphError(const nlohmann::json& body, TimePoint now) {
    if (!body.is_object() || !body.contains("error"))
        return std::nullopt;
    FacebookAdapter::Failure failure;
    // An "error" of the wrong shape, such as plain text, is not treated as a Graph error; nullopt
    // leaves the reply to the status check.
    try {
        failure = body.get<FacebookAdapter::Failure>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    switch (failure.error.code) {
    // check rethrows only the rateLimited kind, so a code in this group ends the whole fetch,
    // while the other results affect one Page.
    case 4:
    case 17:
    case 32:
    case 613:
        return AdapterError::rateLimited(addSeconds(now, kGraphRetrySeconds));
    case 10:
    case 102:
    case 190:
    case 200:
        return AdapterError::unauthorized();
    // An unlisted code is still an error, and the reply must not go on to be read as a list of
    // videos, even with a success status.
    default:
        return AdapterError::invalidResponse();
    }
}

// Live now by the reply's own word, and started at a plausible moment not after the pass. A start
// the clock cannot hold never parses (it is not wrapped round into another moment), so that video
// is passed over like any other that has not started.
bool isOnAir(const FacebookAdapter::Video& video, TimePoint now) {
    // The request already filters by status, but each video is tested again so that one in another
    // state is never reported as live.
    if (video.status != "LIVE" && video.status != "LIVE_NOW")
        return false;
    if (!video.broadcast_start_time)
        return false;
    const auto start = parseInternetDate(*video.broadcast_start_time);
    // With now at 12:00:00, a start at 12:00:00 counts and one at 12:00:01 does not. The lower
    // bound rejects a start at or before the default TimePoint.
    return start && *start > TimePoint{} && *start <= now;
}

Observation observe(const Creator& creator, const FacebookAdapter::Page& page, TimePoint now) {
    const auto video = std::find_if(page.data.begin(), page.data.end(),
                                    [&](const FacebookAdapter::Video& v) { return isOnAir(v, now); });
    // Reply order decides: only the first video on air is considered, and its id must be all
    // digits. Finding none gives unknown rather than offline, because the token may not show every
    // broadcast.
    if (video == page.data.end() || !isAsciiDigits(video->id)) {
        Observation o = Observation::make(LiveState::unknown, now, kTtl);
        o.streamURL = creator.profileURL();
        o.message = "No active broadcast confirmed within this connection’s access.";
        return o;
    }
    Observation o = Observation::make(LiveState::live, now, kTtl);
    // The link comes from the reply, so it must pass SafeLink for this platform; otherwise the
    // profile URL takes its place and streamURL is still set.
    const bool keepPermalink =
        video->permalink_url && SafeLink::allows(*video->permalink_url, Platform::facebook);
    o.streamURL = keepPermalink ? *video->permalink_url : creator.profileURL();
    o.title = video->title;
    o.sessionID = video->id;
    o.message = "Live broadcast confirmed by Facebook.";
    return o;
}

Observation failed(const Creator& creator, LiveState state, std::string message, TimePoint now) {
    Observation o = Observation::make(state, now, kTtl);
    o.streamURL = creator.profileURL();
    o.message = std::move(message);
    return o;
}

} // namespace

FacebookAdapter::FacebookAdapter(std::shared_ptr<const HTTPTransport> http, FacebookTokenProvider accessToken)
    : m_http(std::move(http)), m_accessToken(std::move(accessToken)) {}

bool FacebookAdapter::isPageID(std::string_view handle) {
    return isAsciiDigits(handle);
}

std::string FacebookAdapter::pageURL(const std::string& pageID) {
    return "https://" + std::string(hosts::kFacebookGraph) + "/v26.0/" + pageID;
}

// The fields id and status must stay in the list, because from_json requires both and a video
// without them fails the reply. The status filter is a JSON array sent as text, hence the inner
// quotes.
HTTPRequest FacebookAdapter::liveVideosRequest(const std::string& pageID, const std::string& accessToken) {
    return HTTP::request(pageURL(pageID) + "/live_videos",
                         {{"fields", "id,status,broadcast_start_time,title,permalink_url"},
                          {"broadcast_status", "[\"LIVE\"]"},
                          {"source", "owner"},
                          {"limit", "100"}},
                         {{"Authorization", "Bearer " + accessToken}});
}

ObservationMap FacebookAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                      std::stop_token stop) const {
    ObservationMap result;
    for (const auto& creator : creators) {
        // Tested before check, since the handle becomes part of the request path.
        if (!isPageID(creator.handle)) {
            result[creator.id] =
                failed(creator, LiveState::unsupported,
                       "Saved profile. Live checks currently require a connected Facebook Page.", now);
            continue;
        }
        result[creator.id] = check(creator, now, stop);
    }
    return result;
}

// One Page; a rate limit and a cancelled pass leave fetch, every other failure is this Page's result.
Observation FacebookAdapter::check(const Creator& creator, TimePoint now, std::stop_token stop) const {
    try {
        throwIfCancelled(stop);
        const std::string token = m_accessToken(creator.handle);
        // An empty token takes the same route as a provider that throws notConnected: the
        // AdapterError handler below makes it this Page's observation.
        if (token.empty())
            throw AdapterError::notConnected();
        const HTTPRequest request = liveVideosRequest(creator.handle, token);
        // Asked a second time so that a stop arriving during the token lookup prevents the
        // request.
        throwIfCancelled(stop);
        const HTTPReply reply = m_http->send(request, stop);
        // Parsed once, for its Graph error and then for the Page; a body that is not JSON is
        // discarded here and judged by its status first.
        const auto body = nlohmann::json::parse(reply.data, nullptr, false);
        // This comes before the status check because the Graph code can tell a rate limit from a
        // refused token more exactly. A discarded body is not an object, so it passes through here
        // without an error.
        if (auto error = graphError(body, now))
            throw *error;
        HTTP::checked(reply, now);
        if (body.is_discarded())
            throw AdapterError::invalidResponse();
        return observe(creator, HTTP::read<Page>(body), now);
    } catch (const AdapterError& e) {
        if (e.kind() == AdapterError::Kind::rateLimited)
            throw;
        return failed(creator, e.state(), e.what(), now);
    } catch (const TransportError& e) {
        // Once a stop is requested, any transport failure counts as cancellation; otherwise an
        // interrupted pass would record an error against the Page.
        if (e.kind() == TransportError::Kind::cancelled || stop.stop_requested())
            throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
        return failed(creator, LiveState::error, "Facebook could not complete this check.", now);
    } catch (const std::exception&) {
        if (stop.stop_requested())
            throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
        return failed(creator, LiveState::error, "Facebook could not complete this check.", now);
    }
}

void from_json(const nlohmann::json& j, FacebookAdapter::Failure::Detail& detail) {
    json::requireObject(j, "error");
    // The code is mandatory: without an integer here the conversion throws, and graphError then
    // treats the body as no Graph error.
    detail.code = json::requireInteger(j, "code");
}

void from_json(const nlohmann::json& j, FacebookAdapter::Failure& failure) {
    json::requireObject(j, "failure");
    failure.error = json::member(j, "error").get<FacebookAdapter::Failure::Detail>();
}

void from_json(const nlohmann::json& j, FacebookAdapter::Video& video) {
    json::requireObject(j, "video");
    video.id = json::requireString(j, "id");
    video.status = json::requireString(j, "status");
    // These three may be absent. Without a start time the video never counts as on air; without a
    // title or link it can still be reported live.
    video.broadcast_start_time = json::optionalString(j, "broadcast_start_time");
    video.title = json::optionalString(j, "title");
    video.permalink_url = json::optionalString(j, "permalink_url");
}

void from_json(const nlohmann::json& j, FacebookAdapter::Page& page) {
    json::requireObject(j, "page");
    page.data.clear();
    // One malformed video throws instead of being skipped, so the Page gets a failure observation
    // rather than a verdict from a partly read list.
    for (const auto& element : json::requireArray(j, "data"))
        page.data.push_back(element.get<FacebookAdapter::Video>());
}

} // namespace skyvane
