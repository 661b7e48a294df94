#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// Declaration order is the order of allPlatforms (and of the add form). Every rule that differs
// by platform is a row of the table in Platform.cpp, which the build checks has one row per value,
// or a switch over Platform without a default, which -Wswitch names when a value has no case.
enum class Platform { whatnot, poshmark, tiktok, facebook, twitch, youtube, kick };

inline constexpr auto kAllPlatforms =
    std::to_array<Platform>({Platform::whatnot, Platform::poshmark, Platform::tiktok, Platform::facebook,
                             Platform::twitch, Platform::youtube, Platform::kick});

// The identifier string used in files and everywhere else.
std::string_view rawValue(Platform p);
// Exactly the seven raw values, case-sensitive.
std::optional<Platform> platformFromRawValue(std::string_view raw);
// Display name ("Whatnot") and one-line support text.
std::string_view platformName(Platform p);
std::string_view supportNote(Platform p);
// The platform's public web domain, bare ("whatnot.com").
std::string_view webDomain(Platform p);
// One more host the platform's links may use besides its domain and "www." (YouTube's short
// links); empty when there is none.
std::string_view otherLinkHost(Platform p);

// What a handle must be on the platform beyond what every handle must be (the refusal text of
// those rules is the creator's own). A rule no narrower than that has no refusal.
struct HandleRule {
    static constexpr std::size_t kMaxLength = 100; // for every platform, in characters
    std::string_view prefix = {};                  // exactly as written
    std::size_t minLength = 1;
    std::size_t maxLength = kMaxLength;
    std::string_view refusal = {};
    bool keepsCase = false; // kept as typed rather than lower-cased
};
const HandleRule& handleRule(Platform p);

// The public profile link: "https://", the domain (bare or with "www."), then path + handle.
struct ProfileLink {
    bool bareDomain = false;
    std::string_view path;
    bool digitsLinkToRoot = false; // an all-digit handle (an ID, not a name) links to the site root
};
const ProfileLink& profileLink(Platform p);

// How many creators of the platform the watchlist holds at most, and the refusal past that.
struct WatchLimit {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t most = kNone;
    std::string_view refusal = {};
};
const WatchLimit& watchLimit(Platform p);

// Seconds between two checks of the platform after a success, as the app's adapter for it runs.
double checkInterval(Platform p);

// The secret store's account of the platform's credential: the raw value, or for a platform
// whose credential belongs to each creator (a Facebook Page's token), raw value + "." + handle.
std::string credentialAccount(Platform p, std::string_view handle = {});

} // namespace skyvane
