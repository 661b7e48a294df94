#pragma once

#include "Time.h"

#include <optional>
#include <string_view>

namespace skyvane {

// "2026-01-01T12:00:00" followed by "Z", "+HH:MM", "-HH:MM", "+HHMM" or "-HHMM" (the forms services
// such as the Graph API write); whole seconds only. nullopt for anything else.
std::optional<TimePoint> parseInternetDate(std::string_view text);

} // namespace skyvane
