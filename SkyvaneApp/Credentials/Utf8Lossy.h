#pragma once

#include <string>
#include <string_view>

namespace skyvane {

// Bytes read as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD (the Unicode
// recommended practice); well-formed text comes back unchanged.
std::string decodeUtf8Lossy(std::string_view bytes);

} // namespace skyvane
