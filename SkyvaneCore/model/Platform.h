#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace skyvane {

// Declaration order is the order of allPlatforms (and of the add form).
enum class Platform { whatnot, poshmark, tiktok, facebook, twitch, youtube, kick };

inline constexpr std::array<Platform, 7> kAllPlatforms = {
    Platform::whatnot, Platform::poshmark, Platform::tiktok, Platform::facebook,
    Platform::twitch,  Platform::youtube,  Platform::kick};

// The identifier string used in files and everywhere else.
std::string_view rawValue(Platform p);
// Exactly the seven raw values, case-sensitive.
std::optional<Platform> platformFromRawValue(std::string_view raw);
// Display name ("Whatnot") and one-line support text.
std::string_view platformName(Platform p);
std::string_view supportNote(Platform p);
// The platform's public web domain, bare ("whatnot.com").
std::string_view webDomain(Platform p);

} // namespace skyvane
