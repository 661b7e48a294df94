#pragma once

#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"
#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/http/HTTPTransport.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/CreatorValidation.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace skyvane {

// Asks a creator's platform whether the account exists before it is added, and for its avatar.
// Never throws: every doubt is unverified, notFound only when the platform said so. Holds no
// state; callable from any thread.
class CreatorValidator {
public:
    // The stored key or token for a platform (for Facebook, for that Page); throws when none.
    using Credential = std::function<std::string(Platform platform, const std::string& handle)>;

    struct Resolution {
        CreatorValidation validation = CreatorValidation::unverified;
        std::optional<std::string> avatarURL; // only with found
        bool operator==(const Resolution&) const = default;
    };

    CreatorValidator(std::shared_ptr<const HTTPTransport> http, TwitchCredentialsProvider twitch,
                     Credential credential, PageReader readPage, NowFunction now = systemNow);

    Resolution resolve(const Creator& creator, std::stop_token stop = {}) const;
    CreatorValidation validate(const Creator& creator, std::stop_token stop = {}) const;

private:
    CreatorValidation check(const Creator& creator, std::stop_token stop) const;
    Resolution resolveWhatnot(const Creator& creator, std::stop_token stop) const;
    CreatorValidation validateTwitch(const Creator& creator, std::stop_token stop) const;
    CreatorValidation validateYouTube(const Creator& creator, std::stop_token stop) const;
    CreatorValidation validateKick(const Creator& creator, std::stop_token stop) const;
    CreatorValidation validateFacebook(const Creator& creator, std::stop_token stop) const;
    std::optional<std::string> twitchAvatar(const Creator& creator, std::stop_token stop) const;
    std::optional<std::string> youTubeAvatar(const Creator& creator, std::stop_token stop) const;
    std::string get(const HTTPRequest& request, std::stop_token stop) const;

    std::shared_ptr<const HTTPTransport> m_http;
    TwitchCredentialsProvider m_twitch;
    Credential m_credential;
    PageReader m_readPage;
    NowFunction m_now;
};

} // namespace skyvane
