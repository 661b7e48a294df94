/*
 * Keeps what differs between platforms in one constant table and answers lookups from it by using
 * the enum value as the row index. That index is right only while the enum, kAllPlatforms and the
 * table share one order, so compile-time checks tie the three together and also reject incomplete
 * rows. The accessors hand out views and references into the table rather than copies.
 */
#include "SkyvaneCore/model/Platform.h"

#include "SkyvaneCore/model/Hosts.h"

namespace skyvane {

namespace {

// A row must give every field without a default (-Wmissing-field-initializers names the gap).
struct PlatformInfo {
    Platform platform;
    std::string_view raw;
    std::string_view name;
    std::string_view note;
    std::string_view domain;
    // The defaults on this and the other optional fields mean "no special rule", so a row names
    // just what sets its platform apart.
    std::string_view otherLinkHost = {};
    ProfileLink profile;
    HandleRule handle = {};
    WatchLimit limit = {};
    double interval;
    bool accountPerCreator = false;
};

// One row per platform, in declaration order (checked below).
constexpr PlatformInfo kTable[] = {
    {.platform = Platform::whatnot,
     .raw = "whatnot",
     .name = "Whatnot",
     .note = "Available now. Enable live tracking in Settings. Add the creators you want; checks work "
             "through your list in the background. Whatnot support is experimental.",
     .domain = hosts::kWhatnotWeb,
     .profile = {.path = "user/"},
     .interval = 120},
    {.platform = Platform::poshmark,
     .raw = "poshmark",
     .name = "Poshmark",
     .note = "Live alerts are not available yet.",
     .domain = hosts::kPoshmarkWeb,
     .profile = {.bareDomain = true, .path = "closet/"},
     .interval = 3600},
    {.platform = Platform::tiktok,
     .raw = "tiktok",
     .name = "TikTok",
     .note = "Profile shortcut only. Automatic live alerts are not available yet.",
     .domain = hosts::kTikTokWeb,
     .profile = {.path = "@"},
     .interval = 120},
    {.platform = Platform::facebook,
     .raw = "facebook",
     .name = "Facebook",
     .note = "Live checks require a connected Page with approved access. Other profiles are shortcuts only.",
     .domain = hosts::kFacebookWeb,
     .profile = {.path = ""},
     .interval = 60,
     .accountPerCreator = true},
    {.platform = Platform::twitch,
     .raw = "twitch",
     .name = "Twitch",
     .note = "Connect Twitch to check live status every minute.",
     .domain = hosts::kTwitchWeb,
     .profile = {.path = ""},
     .interval = 60},
    {.platform = Platform::youtube,
     .raw = "youtube",
     .name = "YouTube",
     .note = "Experimental connection. Needs setup and a UC channel ID; checks about every 30 minutes.",
     .domain = hosts::kYouTubeWeb,
     .otherLinkHost = hosts::kYouTubeShort,
     .profile = {.path = "channel/"},
     .handle = {.prefix = "UC",
                .minLength = 24,
                .maxLength = 24,
                .refusal = "YouTube needs its 24-character channel ID, starting with UC.",
                .keepsCase = true},
     // Each channel costs one search of the daily quota per check.
     .limit = {.most = 2,
               .refusal = "The MVP limits YouTube to two channels to conserve daily API search quota."},
     .interval = 1800},
    {.platform = Platform::kick,
     .raw = "kick",
     .name = "Kick",
     .note = "Connect Kick to track creators by username.",
     .domain = hosts::kKickWeb,
     .profile = {.bareDomain = true, .path = "", .digitsLinkToRoot = true},
     .handle = {.maxLength = 25, .refusal = "Kick usernames must be 25 characters or fewer."},
     .interval = 60},
};

// Names every value: -Wswitch fails the build here when one is added without a case, and the
// checks below then ask for its place in kAllPlatforms and its row in the table.
constexpr bool isPlatform(Platform p) {
    switch (p) {
    case Platform::whatnot:
    case Platform::poshmark:
    case Platform::tiktok:
    case Platform::facebook:
    case Platform::twitch:
    case Platform::youtube:
    case Platform::kick:
        return true;
    }
    // Reached for a number that names no enumerator, which listsEveryPlatformInOrder() relies on
    // to find the end of the enum.
    return false;
}

// Compares each entry's numeric value with its position, then probes the first number past the
// list. With seven entries that is 7: if an eighth platform had a case above but no place in
// kAllPlatforms, 7 would be a platform and the build would stop.
constexpr bool listsEveryPlatformInOrder() {
    for (std::size_t i = 0; i < kAllPlatforms.size(); ++i)
        if (static_cast<std::size_t>(kAllPlatforms[i]) != i)
            return false;
    return !isPlatform(static_cast<Platform>(kAllPlatforms.size()));
}
static_assert(listsEveryPlatformInOrder(), "kAllPlatforms must list every Platform in declaration order");

// The sizes are compared first, so the loop can index both arrays with the same counter.
constexpr bool oneRowPerPlatform() {
    if (std::size(kTable) != kAllPlatforms.size())
        return false;
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i].platform != kAllPlatforms[i])
            return false;
    return true;
}
static_assert(oneRowPerPlatform(), "the platform table needs one row per Platform, in declaration order");

// A rule that can fail says why; one that cannot has nothing to say.
constexpr bool refusalsWhereRulesBite() {
    // Checks that a refusal text is present exactly when its rule can refuse something.
    for (const PlatformInfo& row : kTable) {
        const HandleRule& h = row.handle;
        // Kick's maximum of 25 is below 100, so its row counts as narrower and needs a refusal; a
        // row with the default rule must have none.
        const bool narrower = !h.prefix.empty() || h.minLength > 1 || h.maxLength < HandleRule::kMaxLength;
        if (narrower == h.refusal.empty() ||
            (row.limit.most != WatchLimit::kNone) == row.limit.refusal.empty())
            return false;
        // An interval left out of a row would be zero, which this catches along with negative
        // values.
        if (row.raw.empty() || row.name.empty() || row.domain.empty() || !(row.interval > 0))
            return false;
    }
    return true;
}
static_assert(refusalsWhereRulesBite(), "a platform row is incomplete");

// The index is not range-checked, so p must be one of the declared platforms, not a number cast
// from outside.
const PlatformInfo& info(Platform p) {
    return kTable[static_cast<std::size_t>(p)];
}

} // namespace

std::string_view rawValue(Platform p) {
    return info(p).raw;
}
std::string_view platformName(Platform p) {
    return info(p).name;
}
std::string_view supportNote(Platform p) {
    return info(p).note;
}
std::string_view webDomain(Platform p) {
    return info(p).domain;
}
std::string_view otherLinkHost(Platform p) {
    return info(p).otherLinkHost;
}
// The reference points into the constant table and stays valid for the whole run; the same holds
// for the two accessors below.
const HandleRule& handleRule(Platform p) {
    return info(p).handle;
}
const ProfileLink& profileLink(Platform p) {
    return info(p).profile;
}
const WatchLimit& watchLimit(Platform p) {
    return info(p).limit;
}
double checkInterval(Platform p) {
    return info(p).interval;
}

// The handle counts just for platforms with accountPerCreator: Facebook with handle "shop" gives
// "facebook.shop", while Twitch gives "twitch" whatever the handle. Changing either form would
// make credentials stored under the old name unreachable.
std::string credentialAccount(Platform p, std::string_view handle) {
    std::string account(rawValue(p));
    if (info(p).accountPerCreator)
        account += "." + std::string(handle);
    return account;
}

// Tries the raw values in turn and wants an exact match, so "Twitch" or an empty text gives
// nullopt.
std::optional<Platform> platformFromRawValue(std::string_view raw) {
    for (Platform p : kAllPlatforms)
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

} // namespace skyvane
