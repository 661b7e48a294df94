#include "SkyvaneCore/model/Platform.h"

#include "SkyvaneCore/model/Hosts.h"

namespace skyvane {

namespace {

struct PlatformInfo {
    std::string_view raw;
    std::string_view name;
    std::string_view note;
    std::string_view domain;
};

const PlatformInfo& info(Platform p) {
    static const PlatformInfo kInfo[] = {
        {"whatnot", "Whatnot",
         "Available now. Enable live tracking in Settings. Add the creators you want; checks work through "
         "your list "
         "in the background. Whatnot support is experimental.",
         hosts::kWhatnotWeb},
        {"poshmark", "Poshmark", "Live alerts are not available yet.", hosts::kPoshmarkWeb},
        {"tiktok", "TikTok", "Profile shortcut only. Automatic live alerts are not available yet.",
         hosts::kTikTokWeb},
        {"facebook", "Facebook",
         "Live checks require a connected Page with approved access. Other profiles are shortcuts only.",
         hosts::kFacebookWeb},
        {"twitch", "Twitch", "Connect Twitch to check live status every minute.", hosts::kTwitchWeb},
        {"youtube", "YouTube",
         "Experimental connection. Needs setup and a UC channel ID; checks about every 30 minutes.",
         hosts::kYouTubeWeb},
        {"kick", "Kick", "Connect Kick to track creators by username.", hosts::kKickWeb},
    };
    return kInfo[static_cast<int>(p)];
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

std::optional<Platform> platformFromRawValue(std::string_view raw) {
    for (Platform p : kAllPlatforms)
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

} // namespace skyvane
