#pragma once

#include "Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// "2026-12-21T16:10:40Z": UTC, whole seconds (fractions are cut off).
std::string formatIsoDate(TimePoint t);

// Accepts exactly the form formatIsoDate writes; fractions and offsets are refused.
std::optional<TimePoint> parseIsoDate(std::string_view text);

// Days since 1970-01-01 for a proleptic Gregorian date (no range checks).
long long daysFromCivil(int year, unsigned month, unsigned day);

} // namespace skyvane
