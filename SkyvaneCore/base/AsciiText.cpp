/*
 * Works byte by byte without the locale, so the bytes of non-ASCII UTF-8 characters are neither
 * changed nor taken for digits.
 */
#include "SkyvaneCore/base/AsciiText.h"

#include <algorithm>

namespace skyvane {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Different lengths are settled before asciiLower makes two copies.
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

bool isAsciiDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace skyvane
