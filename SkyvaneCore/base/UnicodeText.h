#pragma once

#include <cstddef>
#include <string_view>

namespace skyvane {

// UTF-8 helpers for typed text. Malformed bytes count as one character each.

// Removes Unicode white space and line breaks from both ends.
std::string_view trimWhitespace(std::string_view text);

// User-perceived characters: a base with its combining marks, joiners, variation selectors and
// emoji modifiers; a flag's two regional indicators together.
std::size_t characterCount(std::string_view text);
std::string_view prefixCharacters(std::string_view text, std::size_t count);

} // namespace skyvane
