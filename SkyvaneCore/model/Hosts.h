/*
 * Holds host names as compile-time constants without scheme, path or trailing slash, so code that
 * builds a URL from one has to add those.
 */
#pragma once

#include <string_view>

// Every outside host of the system, once.
namespace skyvane::hosts {

inline constexpr std::string_view kWhatnotWeb = "whatnot.com";
inline constexpr std::string_view kPoshmarkWeb = "poshmark.com";
inline constexpr std::string_view kTikTokWeb = "tiktok.com";
inline constexpr std::string_view kFacebookWeb = "facebook.com";
inline constexpr std::string_view kTwitchWeb = "twitch.tv";
inline constexpr std::string_view kYouTubeWeb = "youtube.com";
inline constexpr std::string_view kYouTubeShort = "youtu.be";
inline constexpr std::string_view kKickWeb = "kick.com";

// These are complete host names, subdomain included.
inline constexpr std::string_view kTwitchApi = "api.twitch.tv";
inline constexpr std::string_view kTwitchOAuth = "id.twitch.tv";
inline constexpr std::string_view kYouTubeApi = "www.googleapis.com";
inline constexpr std::string_view kKickApi = "api.kick.com";
inline constexpr std::string_view kFacebookGraph = "graph.facebook.com";
inline constexpr std::string_view kWhatnotApi = "api.whatnot.com";

} // namespace skyvane::hosts
