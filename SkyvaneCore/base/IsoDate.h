#pragma once

#include "SkyvaneCore/base/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// "2026-12-21T16:10:40Z": UTC, whole seconds (fractions are cut off).
std::string formatIsoDate(TimePoint t);

// Accepts exactly the form formatIsoDate writes; fractions and offsets are refused, and so is a
// date the time type cannot hold (about 1678 to 2261 with a nanosecond clock).
std::optional<TimePoint> parseIsoDate(std::string_view text);

// The same form as seconds since 1970-01-01 (any year 0000-9999); nullopt when not in the form.
std::optional<long long> parseIsoDateSeconds(std::string_view text);

// The moment `seconds` after 1970-01-01, or nullopt when the time type cannot hold it.
std::optional<TimePoint> timePointFromEpochSeconds(long long seconds);

// Days since 1970-01-01 for a proleptic Gregorian date (no range checks).
long long daysFromCivil(int year, unsigned month, unsigned day);

} // namespace skyvane
