/*
 * Decides whether a creator's account exists by asking its platform for the handle and comparing
 * the identity that comes back. validate gives the verdict alone, while resolve adds a second
 * request for an avatar once Twitch or YouTube has confirmed the account; for Whatnot one page
 * read yields both. On Twitch, YouTube and Kick an empty answer list becomes notFound and a match
 * becomes found. Missing credentials, exceptions and answers about some other account end as
 * unverified.
 */
#include "SkyvaneCore/adapters/CreatorValidator.h"

#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"
#include "SkyvaneCore/adapters/kick/KickAdapter.h"
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"
#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "SkyvaneCore/pages/WhatnotVerdict.h"

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

// Serves both as a whole Facebook Page reply and as one YouTube channel item, since each is judged
// by its id alone.
struct Identity {
    std::string id;
};
struct Channels {
    std::vector<Identity> items;
};

void from_json(const nlohmann::json& j, Identity& identity) {
    json::requireObject(j, "identity");
    identity.id = json::requireString(j, "id");
}

void from_json(const nlohmann::json& j, Channels& channels) {
    json::requireObject(j, "channels");
    channels.items.clear();
    // An item without a string id throws and fails the whole reply, so the verdict is unverified
    // even if another item would have matched.
    for (const auto& item : json::requireArray(j, "items"))
        channels.items.push_back(item.get<Identity>());
}

// Lets an avatar through only as an absolute URL. A relative path or other text becomes nullopt,
// which costs the picture but not the found verdict.
std::optional<std::string> asURL(const std::optional<std::string>& text) {
    if (text && isAbsoluteUrl(*text))
        return text;
    return std::nullopt;
}

// Lowercases only the login from the reply, so the handle must already be lower case: login
// "NightOwl" matches handle "nightowl". The returned pointer refers into users and is valid only
// as long as that object.
const TwitchAdapter::User* matchingUser(const TwitchAdapter::Users& users, const std::string& handle) {
    for (const auto& user : users.data)
        if (asciiLower(user.login) == handle)
            return &user;
    return nullptr;
}

// items[0].snippet.thumbnails.default.url, every step checked for its JSON type.
std::optional<std::string> defaultThumbnail(const std::string& body) {
    const auto j = json::parse(body);
    // The empty array has to be ruled out here, because indexing a const JSON array does no bounds
    // check.
    if (!j.is_object() || !j.contains("items") || !j["items"].is_array() || j["items"].empty())
        return std::nullopt;
    for (const auto& item : j["items"])
        if (!item.is_object())
            return std::nullopt;
    const auto& first = j["items"][0];
    if (!first.contains("snippet") || !first["snippet"].is_object())
        return std::nullopt;
    const auto& snippet = first["snippet"];
    if (!snippet.contains("thumbnails") || !snippet["thumbnails"].is_object())
        return std::nullopt;
    const auto& thumbnails = snippet["thumbnails"];
    // Every size is checked, not just the one wanted: {"default": {...}, "high": 5} gives no
    // avatar. After this loop a "default" entry is known to be an object, so looking up its url
    // cannot raise a type error.
    for (const auto& [name, value] : thumbnails.items())
        if (!value.is_object())
            return std::nullopt;
    if (!thumbnails.contains("default") || !thumbnails["default"].contains("url") ||
        !thumbnails["default"]["url"].is_string())
        return std::nullopt;
    return asURL(thumbnails["default"]["url"].get<std::string>());
}

} // namespace

CreatorValidator::CreatorValidator(std::shared_ptr<const HTTPTransport> http,
                                   TwitchCredentialsProvider twitch, Credential credential,
                                   PageReader readPage, NowFunction now)
    : m_http(std::move(http)), m_twitch(std::move(twitch)), m_credential(std::move(credential)),
      m_readPage(std::move(readPage)), m_now(std::move(now)) {}

// The avatar request goes out only after found, so an unconfirmed account costs no second request.
// The member pointer carries the platform's choice past the validation, and null means there is
// nothing to look up.
CreatorValidator::Resolution CreatorValidator::resolve(const Creator& creator, std::stop_token stop) const {
    using AvatarLookup =
        std::optional<std::string> (CreatorValidator::*)(const Creator&, std::stop_token) const;
    AvatarLookup avatar = nullptr;
    switch (creator.platform) {
    case Platform::whatnot:
        return resolveWhatnot(creator, stop); // the profile page gives the avatar with the verdict
    case Platform::twitch:
        avatar = &CreatorValidator::twitchAvatar;
        break;
    case Platform::youtube:
        avatar = &CreatorValidator::youTubeAvatar;
        break;
    case Platform::poshmark:
    case Platform::tiktok:
    case Platform::facebook:
    case Platform::kick:
        break; // no avatar lookup
    }
    Resolution r{validate(creator, stop), std::nullopt};
    if (r.validation != CreatorValidation::found || !avatar)
        return r;
    try {
        r.avatarURL = (this->*avatar)(creator, stop);
    } catch (...) {
        r.avatarURL.reset(); // found stands without its avatar
    }
    return r;
}

// Turns every exception from check into unverified, whether it came from the transport, the
// status, the decoding or a credential that is not there. None of these shows that the account
// does not exist, so none may become notFound.
CreatorValidation CreatorValidator::validate(const Creator& creator, std::stop_token stop) const {
    try {
        return check(creator, stop);
    } catch (...) {
        return CreatorValidation::unverified;
    }
}

CreatorValidation CreatorValidator::check(const Creator& creator, std::stop_token stop) const {
    switch (creator.platform) {
    case Platform::whatnot:
        return resolveWhatnot(creator, stop).validation;
    case Platform::twitch:
        return validateTwitch(creator, stop);
    case Platform::youtube:
        return validateYouTube(creator, stop);
    case Platform::kick:
        return validateKick(creator, stop);
    case Platform::facebook:
        return validateFacebook(creator, stop);
    case Platform::poshmark:
    case Platform::tiktok:
        // These platforms fall out of the switch without a request or a credential lookup.
        break;
    }
    return CreatorValidation::unverified;
}

// The API lookups all pass through here, so HTTP::checked sees a reply before its body is decoded.
// An error it throws ends as unverified in a validation and as a missing avatar in an avatar
// lookup.
std::string CreatorValidator::get(const HTTPRequest& request, std::stop_token stop) const {
    return HTTP::checked(m_http->send(request, std::move(stop)), m_now());
}

CreatorValidator::Resolution CreatorValidator::resolveWhatnot(const Creator& creator,
                                                              std::stop_token stop) const {
    // resolve calls this method directly, outside the try block in validate, so it has to catch
    // for itself.
    try {
        const auto evidence =
            WhatnotPageEvidence::decode(m_readPage(creator.profileURL(), Platform::whatnot, stop));
        const auto verdict = whatnotVerdict(evidence, creator);
        // Keeps the rule of Resolution that an avatar comes only with found, even when the page
        // showed one beside another verdict.
        return {verdict, verdict == CreatorValidation::found ? asURL(evidence.avatarURL) : std::nullopt};
    } catch (...) {
        return {CreatorValidation::unverified, std::nullopt};
    }
}

CreatorValidation CreatorValidator::validateTwitch(const Creator& creator, std::stop_token stop) const {
    const auto credentials = m_twitch();
    // The request needs both values, so half a pair counts as none and nothing is sent.
    if (credentials.clientID.empty() || credentials.accessToken.empty())
        return CreatorValidation::unverified;
    const auto users = HTTP::decode<TwitchAdapter::Users>(
        get(TwitchAdapter::usersRequest({creator.handle}, TwitchAdapter::headers(credentials)), stop));
    // An empty list is the platform's own word that nobody has this login. A list that lacks the
    // login says nothing certain about it, so that case stays unverified.
    if (users.data.empty())
        return CreatorValidation::notFound;
    return matchingUser(users, creator.handle) ? CreatorValidation::found : CreatorValidation::unverified;
}

CreatorValidation CreatorValidator::validateYouTube(const Creator& creator, std::stop_token stop) const {
    const auto key = m_credential(Platform::youtube, creator.handle);
    if (key.empty())
        return CreatorValidation::unverified;
    // The id part is all the comparison needs; the avatar lookup asks for the snippet in a request
    // of its own.
    const auto request = HTTP::request(YouTubeAdapter::apiURL("/youtube/v3/channels"),
                                       {{"part", "id"}, {"id", creator.handle}, {"key", key}});
    const auto channels = HTTP::decode<Channels>(get(request, stop));
    if (channels.items.empty())
        return CreatorValidation::notFound;
    // YouTube channel IDs are case-sensitive, so they are compared exactly and not lowercased as
    // Twitch logins are.
    for (const auto& item : channels.items)
        if (item.id == creator.handle)
            return CreatorValidation::found;
    return CreatorValidation::unverified;
}

CreatorValidation CreatorValidator::validateKick(const Creator& creator, std::stop_token stop) const {
    const auto token = m_credential(Platform::kick, creator.handle);
    if (token.empty())
        return CreatorValidation::unverified;
    // One flag steers both the request and the comparison, and the two must agree: "12345" is
    // compared with the broadcaster's number written as text, "nightowl" with the lowercased slug.
    const bool numeric = KickAdapter::isNumericHandle(creator.handle);
    const auto response = HTTP::decode<KickAdapter::Response>(
        get(KickAdapter::channelsRequest(numeric, {creator.handle}, token), stop));
    if (response.data.empty())
        return CreatorValidation::notFound;
    for (const auto& channel : response.data) {
        const bool match = numeric ? std::to_string(channel.broadcaster_user_id) == creator.handle
                                   : asciiLower(channel.slug) == creator.handle;
        if (match)
            return CreatorValidation::found;
    }
    return CreatorValidation::unverified;
}

CreatorValidation CreatorValidator::validateFacebook(const Creator& creator, std::stop_token stop) const {
    const auto token = m_credential(Platform::facebook, creator.handle);
    // pageURL appends the handle to the path as it stands, so anything but digits has to stop
    // here.
    if (token.empty() || !FacebookAdapter::isPageID(creator.handle))
        return CreatorValidation::unverified;
    const auto request = HTTP::request(FacebookAdapter::pageURL(creator.handle), {{"fields", "id,name"}},
                                       {{"Authorization", "Bearer " + token}});
    const auto identity = HTTP::decode<Identity>(get(request, stop));
    // Graph answers with one object rather than a list that could be empty, so this method has no
    // notFound result.
    return identity.id == creator.handle ? CreatorValidation::found : CreatorValidation::unverified;
}

// The credentials are not checked again: a failed lookup leaves found without an avatar.
std::optional<std::string> CreatorValidator::twitchAvatar(const Creator& creator,
                                                          std::stop_token stop) const {
    const auto credentials = m_twitch();
    const std::map<std::string, std::string> headers = {
        {"Client-Id", credentials.clientID}, {"Authorization", "Bearer " + credentials.accessToken}};
    const auto users =
        HTTP::decode<TwitchAdapter::Users>(get(TwitchAdapter::usersRequest({creator.handle}, headers), stop));
    // This is a separate reply from the one that confirmed the account, so the login is matched
    // again before its image is used.
    const auto* user = matchingUser(users, creator.handle);
    return user ? asURL(user->profile_image_url) : std::nullopt;
}

std::optional<std::string> CreatorValidator::youTubeAvatar(const Creator& creator,
                                                           std::stop_token stop) const {
    const auto key = m_credential(Platform::youtube, creator.handle);
    const auto request = HTTP::request(YouTubeAdapter::apiURL("/youtube/v3/channels"),
                                       {{"part", "snippet"}, {"id", creator.handle}, {"key", key}});
    // The request names a single id, so the first item is read without comparing its id.
    return defaultThumbnail(get(request, stop));
}

} // namespace skyvane
