/*
 * Converts the Whatnot detector's JSON to evidence and back, and decides from it whether a creator
 * is live. A live answer needs both the profile's own badge and a listed show whose link and badge
 * text pass isLiveShow(); the first such show supplies the link, title and session ID. Loaded
 * evidence for the right creator that falls short gives an unknown state, with a message that
 * depends on whether anything was shown at all.
 */
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace skyvane {

namespace {

// Gives the path alone, so a query or fragment after the session ID does not reach the UUID check.
// A link that libcurl cannot parse gives nothing.
std::optional<std::string> urlPath(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h(curl_url(), curl_url_cleanup);
    if (!h || curl_url_set(h.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* path = nullptr;
    if (curl_url_get(h.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || !path)
        return std::nullopt;
    // libcurl allocated the path, so it is copied and then released with curl_free.
    std::string out(path);
    curl_free(path);
    return out;
}

// The session ID of a "/live/<UUID>" path (one trailing slash allowed), else nothing.
std::optional<std::string> liveSessionID(const std::string& url) {
    const auto path = urlPath(url);
    constexpr std::string_view kPrefix = "/live/";
    if (!path || !path->starts_with(kPrefix))
        return std::nullopt;
    // Everything after the prefix must parse as the UUID, so a further path segment is not cut off
    // first. The ID is returned as the link spells it.
    std::string last = path->substr(kPrefix.size());
    if (last.ends_with('/'))
        last.pop_back();
    if (!Uuid::parse(last))
        return std::nullopt;
    return last;
}

// Takes `token` off the front of `text` when it is there.
bool take(std::string_view& text, std::string_view token) {
    if (!text.starts_with(token))
        return false;
    text.remove_prefix(token.size());
    return true;
}

// White space, including the no-break, narrow no-break and thin spaces pages put around the dot.
void skipSpace(std::string_view& text) {
    // Each turn removes at least one byte or returns, so the loop ends. The multi-byte spaces are
    // matched as whole UTF-8 sequences, which keeps a similar character from being cut in half.
    for (;;) {
        if (!text.empty() && (text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')))
            text.remove_prefix(1);
        else if (!take(text, "\xC2\xA0") && !take(text, "\xE2\x80\xAF") && !take(text, "\xE2\x80\x89"))
            return;
    }
}

// "Live", a middle dot or bullet, then a viewer count such as 12, 1.2K or 1,204, each part with
// optional white space around it. A scanner, not a regular expression: it runs in one pass over
// the badge and never recurses.
bool liveBadgeText(std::string_view badge) {
    if (!take(badge, "Live"))
        return false;
    skipSpace(badge);
    if (!take(badge, "\xC2\xB7") && !take(badge, "\xE2\x80\xA2"))
        return false;
    skipSpace(badge);
    // For "1.2K" this finds the K at 3. For "12" it finds nothing and gives npos, which the min
    // below cuts to the size. An empty rest also gives npos, not 0, hence the separate test.
    const auto count = badge.find_first_not_of("0123456789,.");
    if (count == 0 || badge.empty())
        return false;
    badge.remove_prefix(std::min(count, badge.size()));
    skipSpace(badge);
    if (!badge.empty() && std::string_view("kKmM").find(badge[0]) != std::string_view::npos)
        badge.remove_prefix(1);
    // Anything left over refuses the badge: "Live · 12" passes, but "Live · 12 viewers" still
    // holds "viewers" here.
    return badge.empty();
}

// Only nothingShown sets noLiveShowDetected; partial signs of a show leave it untouched, so they
// are not reported as an absence.
Observation unknownObservation(const Creator& creator, TimePoint now, double lifetime, bool nothingShown) {
    Observation o = Observation::make(LiveState::unknown, now, lifetime);
    o.streamURL = creator.profileURL();
    if (nothingShown) {
        o.message = "We\u2019ll let you know when a live show appears.";
        o.noLiveShowDetected = true;
    } else {
        o.message = "Checking for a live show\u2026";
    }
    return o;
}

} // namespace

void to_json(nlohmann::json& j, const WhatnotPageEvidence& e) {
    nlohmann::json shows = nlohmann::json::array();
    for (const auto& s : e.liveShows) {
        nlohmann::json show = {{"url", s.url}, {"badge", s.badge}};
        if (s.title)
            show["title"] = *s.title;
        shows.push_back(std::move(show));
    }
    j = {{"profileHandle", e.profileHandle},
         {"profileLoaded", e.profileLoaded},
         {"liveBadge", e.liveBadge},
         {"liveShows", std::move(shows)},
         {"challenge", e.challenge}};
    if (e.notFound)
        j["notFound"] = *e.notFound;
    if (e.avatarURL)
        j["avatarURL"] = *e.avatarURL;
}

void from_json(const nlohmann::json& j, WhatnotPageEvidence& e) {
    json::requireObject(j, "evidence");
    e.profileHandle = json::requireString(j, "profileHandle");
    e.profileLoaded = json::requireBool(j, "profileLoaded");
    // Kept optional so that a result without the key stays distinct from one that says false.
    e.notFound = json::optionalBool(j, "notFound");
    e.liveBadge = json::requireBool(j, "liveBadge");
    // Clearing first keeps shows already in the target from mixing with the decoded ones.
    e.liveShows.clear();
    for (const auto& item : json::requireArray(j, "liveShows")) {
        json::requireObject(item, "liveShows");
        e.liveShows.push_back({json::requireString(item, "url"), json::requireString(item, "badge"),
                               json::optionalString(item, "title")});
    }
    e.challenge = json::requireBool(j, "challenge");
    e.avatarURL = json::optionalString(j, "avatarURL");
}

WhatnotPageEvidence WhatnotPageEvidence::decode(std::string_view text) {
    return json::parse(text).get<WhatnotPageEvidence>();
}

std::string WhatnotPageEvidence::encode() const {
    return json::dump(nlohmann::json(*this), false);
}

bool WhatnotPageEvidence::isLiveShow(const Show& show) {
    // The length bound comes before the text scan, so an overlong badge is refused unread.
    return isAbsoluteUrl(show.url) && SafeLink::allows(show.url, Platform::whatnot) &&
           liveSessionID(show.url) && show.badge.size() <= Show::kMaxBadgeBytes && liveBadgeText(show.badge);
}

Observation WhatnotPageEvidence::observation(const Creator& creator, TimePoint now, double lifetime) const {
    // An unloaded profile is an error here, not an unknown state, since its empty show list would
    // otherwise read as no live show.
    if (creator.platform != Platform::whatnot || challenge || !profileLoaded ||
        !equalsIgnoringAsciiCase(profileHandle, creator.handle))
        throw AdapterError::invalidResponse();
    const Show* live = nullptr;
    for (const auto& show : liveShows)
        if (isLiveShow(show)) {
            live = &show;
            break;
        }
    // With no badge and no shows, nothing was shown. A badge without a usable show, or a listed
    // show without the badge, counts as still checking.
    if (!liveBadge || !live)
        return unknownObservation(creator, now, lifetime, liveShows.empty() && !liveBadge);

    Observation o = Observation::make(LiveState::live, now, lifetime);
    if (avatarURL && isAbsoluteUrl(*avatarURL))
        o.avatarURL = *avatarURL;
    o.streamURL = live->url;
    o.title = live->title;
    // Has a value here, because isLiveShow() accepted this link only after finding its session ID.
    o.sessionID = liveSessionID(live->url);
    o.message = "Live on Whatnot.";
    return o;
}

} // namespace skyvane
