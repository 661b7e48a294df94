/*
 * Converts the TikTok detector's JSON to evidence and back, and turns evidence into an observation
 * of one creator. Evidence that cannot be tied to the creator is an error, while a page that
 * merely lacks live markers gives an unknown state, never an offline one.
 */
#include "SkyvaneCore/pages/TikTokPageEvidence.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/AdapterError.h"

namespace skyvane {

void to_json(nlohmann::json& j, const TikTokPageEvidence& e) {
    j = {{"requestedHandle", e.requestedHandle},
         {"headerHandle", e.headerHandle},
         {"liveTitle", e.liveTitle},
         {"roomLoaded", e.roomLoaded},
         {"viewersVisible", e.viewersVisible},
         {"ended", e.ended},
         {"challenge", e.challenge}};
    // An absent value leaves its key out instead of writing null.
    if (e.displayName)
        j["displayName"] = *e.displayName;
    if (e.avatarURL)
        j["avatarURL"] = *e.avatarURL;
}

void from_json(const nlohmann::json& j, TikTokPageEvidence& e) {
    json::requireObject(j, "evidence");
    e.requestedHandle = json::requireString(j, "requestedHandle");
    e.headerHandle = json::requireString(j, "headerHandle");
    e.liveTitle = json::requireBool(j, "liveTitle");
    e.roomLoaded = json::requireBool(j, "roomLoaded");
    e.viewersVisible = json::requireBool(j, "viewersVisible");
    e.ended = json::requireBool(j, "ended");
    e.challenge = json::requireBool(j, "challenge");
    e.displayName = json::optionalString(j, "displayName");
    e.avatarURL = json::optionalString(j, "avatarURL");
}

TikTokPageEvidence TikTokPageEvidence::decode(std::string_view text) {
    return json::parse(text).get<TikTokPageEvidence>();
}

std::string TikTokPageEvidence::encode() const {
    return json::dump(nlohmann::json(*this), false);
}

std::string tiktokLivePage(const Creator& creator) {
    std::string url = creator.profileURL();
    // Avoids a double slash when the profile link already ends in one.
    return url + (url.ends_with('/') ? "live" : "/live");
}

Observation TikTokPageEvidence::observation(const Creator& creator, TimePoint now) const {
    // requestedHandle must match or the evidence is about another page; a differing headerHandle
    // is milder and only rules out the live answer below.
    if (creator.platform != Platform::tiktok || challenge ||
        !equalsIgnoringAsciiCase(requestedHandle, creator.handle))
        throw AdapterError::invalidResponse();
    if (equalsIgnoringAsciiCase(headerHandle, creator.handle) && liveMarkers()) {
        Observation o = Observation::make(LiveState::live, now, kLifetime);
        o.displayName = displayName;
        // An avatar link that is not absolute is dropped without failing the observation.
        if (avatarURL && isAbsoluteUrl(*avatarURL))
            o.avatarURL = *avatarURL;
        o.streamURL = tiktokLivePage(creator);
        o.message = "Experimental \u00B7 current-room live markers observed on TikTok.";
        return o;
    }
    // Reached when the header names someone else or a marker is missing, for example a title and
    // room without visible viewers. The link is then the profile, not the live page, and the name
    // and avatar are not passed on.
    Observation o = Observation::make(LiveState::unknown, now, kLifetime);
    o.streamURL = creator.profileURL();
    o.message = "No current live room confirmed. This does not prove offline.";
    return o;
}

} // namespace skyvane
