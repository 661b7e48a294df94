#pragma once

#include <string>
#include <string_view>

namespace skyvane {

// Byte-wise helpers for the ASCII identifiers the services use (handles, logins, slugs, IDs).

// Only A-Z change; every other byte is kept.
std::string asciiLower(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// True for a non-empty text of 0-9 only.
bool isAsciiDigits(std::string_view text);

} // namespace skyvane
