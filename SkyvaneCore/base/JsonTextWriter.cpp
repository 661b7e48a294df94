/*
 * Appends JSON to the caller's string as each call arrives, with no tree built in between. Keys,
 * values and opening brackets all pass through beforeValue, which decides from the stack of open
 * containers and the after-key flag whether a comma or a line break comes first. Calls must
 * therefore follow document order: a key, then its one value or container, and a close for each
 * open. Names and text share one escaping routine, which copies plain text eight bytes at a time
 * and falls back to single bytes near anything special.
 */
#include "SkyvaneCore/base/JsonTextWriter.h"

#include <cstdint>
#include <cstring>

namespace skyvane {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t validSequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t cp;
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the test keeps the loop below in
    // bounds.
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 AF, for example, decodes to 0x2F, which is below 0x800 and so refused; ED A0 80
    // decodes to the surrogate 0xD800 and is refused on the next line.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// The depth of m_empty sets the indent, so open pushes only after its own separator is written,
// and close pops before calling this.
void JsonTextWriter::newline() {
    m_out.push_back('\n');
    m_out.append(2 * m_empty.size(), ' ');
}

void JsonTextWriter::beforeValue() {
    // The key has already written any comma and line break, so its value follows on the same line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value has no siblings and needs no separator.
    if (m_empty.empty())
        return;
    if (!m_empty.back())
        m_out.push_back(',');
    m_empty.back() = false;
    if (m_pretty)
        newline();
}

void JsonTextWriter::open(char bracket) {
    beforeValue();
    m_out.push_back(bracket);
    // Pushed last, so that the bracket's own comma was judged against the parent container.
    m_empty.push_back(true);
}

void JsonTextWriter::close(char bracket) {
    // Needs an open container. The flag is read before the pop; an empty container closes on its
    // own line, as {} or [].
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (m_pretty && !empty)
        newline();
    m_out.push_back(bracket);
}

void JsonTextWriter::key(std::string_view name) {
    beforeValue();
    string(name);
    m_out += m_pretty ? ": " : ":";
    m_afterKey = true;
}

void JsonTextWriter::value(std::string_view text) {
    beforeValue();
    string(text);
}

void JsonTextWriter::value(bool flag) {
    beforeValue();
    m_out += flag ? "true" : "false";
}

void JsonTextWriter::value(long long number) {
    beforeValue();
    m_out += std::to_string(number);
}

namespace {

// Bytes that cannot be copied as they are: controls, '"', '\\', '/' and every non-ASCII byte.
struct SpecialBytes {
    bool table[256] = {};
    constexpr SpecialBytes() {
        for (int c = 0; c < 256; ++c)
            table[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '/';
    }
};
constexpr SpecialBytes kSpecial;

// True when any of the eight bytes in w is special (checked a word at a time: most text is plain).
inline bool wordHasSpecial(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // A borrow can wrongly flag a byte above a true match, but never without one, so the answer
    // for the whole word is exact.
    auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
    return ((w & kHigh) | below20 | hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\')) |
            hasZero(w ^ (kOnes * '/'))) != 0;
}

} // namespace

// The text must not be a view into m_out, because the resize may move that buffer.
void JsonTextWriter::string(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    // Written through a pointer into room for the worst case (every byte as \u00XX), then trimmed.
    const std::size_t start = m_out.size();
    m_out.resize(start + 6 * s.size() + 2);
    char* out = m_out.data() + start;
    *out++ = '"';
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        std::uint64_t word;
        // The length test runs before the load, so no read passes the end; memcpy permits any
        // alignment.
        while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), !wordHasSpecial(word))) {
            std::memcpy(out, s.data() + i, 8);
            out += 8;
            i += 8;
        }
        // The word loop may have consumed the last byte, leaving nothing to read at i.
        if (i == n)
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kSpecial.table[c]) {
            *out++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = validSequence(s, i);
            if (length) {
                std::memcpy(out, s.data() + i, length);
                out += length;
                i += length;
            } else {
                // Only one byte is replaced, and the next is judged afresh: E2 82 41 gives two
                // U+FFFD and then A.
                std::memcpy(out, "\xEF\xBF\xBD", 3);
                out += 3;
                ++i;
            }
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '/':
            *out++ = '/';
            break;
        case '\b':
            *out++ = 'b';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\r':
            *out++ = 'r';
            break;
        case '\t':
            *out++ = 't';
            break;
        default:
            std::memcpy(out, "u00", 3);
            out[3] = kHex[c >> 4];
            out[4] = kHex[c & 0x0F];
            out += 5;
        }
        ++i;
    }
    *out++ = '"';
    m_out.resize(static_cast<std::size_t>(out - m_out.data()));
}

} // namespace skyvane
