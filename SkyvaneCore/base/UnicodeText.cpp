/*
 * Splits UTF-8 text into code points, and those into the characters a reader sees, to trim, count
 * and cut it. All of it rests on decode, which moves forward by at least one byte even on
 * malformed input, so every scan ends. characterCount and prefixCharacters both step with
 * characterEnd and so agree on where a character stops.
 */
#include "SkyvaneCore/base/UnicodeText.h"

namespace skyvane {

namespace {

// Decodes one code point at i; returns it and advances i (a malformed byte is one unit).
char32_t decode(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask drops the length bits of the lead byte: for three bytes, 0xFF >> 4 leaves the low
    // four.
    char32_t cp = length == 1 ? b : b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            // Skips the lead byte alone, so the byte that broke the sequence is decoded on its own
            // next.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Code points that attach to the character before them.
bool extends(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0900 && c <= 0x0903) ||
           (c >= 0x093A && c <= 0x094F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           c == 0x200C || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// End of the character that starts at i.
std::size_t characterEnd(std::string_view s, std::size_t i) {
    char32_t previous = decode(s, i);
    bool pairedFlag = false;
    while (i < s.size()) {
        std::size_t next = i;
        const char32_t c = decode(s, next);
        // A joiner (0x200D) pulls in whatever follows it. Regional indicators join only once, so
        // four in a row make two flags.
        const bool joins = extends(c) || previous == 0x200D ||
                           (isRegionalIndicator(previous) && isRegionalIndicator(c) && !pairedFlag);
        if (!joins)
            break;
        if (isRegionalIndicator(c))
            pairedFlag = true;
        previous = c;
        i = next;
    }
    return i;
}

} // namespace

std::string_view trimWhitespace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!isWhitespace(decode(s, next)))
            break;
        begin = next;
    }
    // Scans forward and keeps the end of the last code point that is not white space. For " a b "
    // begin is 1 and end is 4, giving "a b"; text of white space alone gives an empty view.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        if (!isWhitespace(decode(s, i)))
            end = i;
    }
    return s.substr(begin, end - begin);
}

std::size_t characterCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); i = characterEnd(s, i))
        ++count;
    return count;
}

// Cuts only between characters; a count beyond the text returns all of it. The result views the
// caller's bytes.
std::string_view prefixCharacters(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n)
        i = characterEnd(s, i);
    return s.substr(0, i);
}

} // namespace skyvane
