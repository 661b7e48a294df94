#pragma once

#include "SkyvaneCore/base/Time.h"

#include <optional>
#include <string_view>

namespace skyvane {

// "2026-01-01T12:00:00" followed by "Z", "+HH:MM", "-HH:MM", "+HHMM" or "-HHMM" (the forms services
// such as the Graph API write); whole seconds only. nullopt for anything else, and for a date the
// time type cannot hold.
std::optional<TimePoint> parseInternetDate(std::string_view text);

// The same forms as seconds since 1970-01-01 in UTC, for any year 0000-9999; nullopt when not in
// one of the forms.
std::optional<long long> parseInternetDateSeconds(std::string_view text);

} // namespace skyvane
