/*
 * Turns the bytes of state.json into a Snapshot in one pass, without building a tree first.
 * decode() starts a new parser, which walks document, creators list, creator and observation,
 * collects each object's members into slots, and checks and moves them into the result once the
 * object ends. Malformed JSON throws at once; a well-formed value of the wrong kind is only noted,
 * and is reported after the whole text has been read. The decoder outlives the parser and carries
 * its set of accepted links and its nesting buffer from one decode to the next, so one decoder
 * must not run two decodes at once.
 */
#include "SkyvaneCore/model/SnapshotDecoder.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/base/Url.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace skyvane {

namespace {

// What a member's final value (the last of its key, as in a JSON tree) came to.
enum class Slot : std::uint8_t {
    missing, // absent or null
    value,   // of the expected type and form
    bad,     // another type or a malformed value
};

// Used for text that breaks the JSON grammar, wherever the reader happens to stand.
[[noreturn]] void notJson() {
    throw DecodeError("The data is not valid JSON.");
}

// Used for text that is sound JSON but lacks a needed member or has an unfit value there. Just the
// outermost member is named: a bad handle inside one creator is reported as "creators".
[[noreturn]] void unreadable(std::string_view what) {
    throw DecodeError("The value of “" + std::string(what) + "” is missing or not valid.");
}

// The members of one creator as read, before any check of their content. A text or flag means
// something only while its slot is value; otherwise it may still hold what an earlier creator left
// there.
struct CreatorSlots {
    std::string id, platform, handle, name, avatarURL;
    bool notifications = false;
    Slot sId = Slot::missing, sPlatform = Slot::missing, sHandle = Slot::missing, sName = Slot::missing,
         sAvatar = Slot::missing, sNotifications = Slot::missing;
};

struct ObservationSlots {
    std::string state, checkedAt, expiresAt, displayName, avatarURL, streamURL, title, sessionID, message;
    bool noLiveShowDetected = false;
    Slot sState = Slot::missing, sChecked = Slot::missing, sExpires = Slot::missing, sDisplay = Slot::missing,
         sAvatar = Slot::missing, sStream = Slot::missing, sTitle = Slot::missing, sSession = Slot::missing,
         sMessage = Slot::missing, sNoShow = Slot::missing;
};

// Moves the text out when there is one. A missing member gives nullopt and is fine, a bad one
// clears ok; ok is never set back to true, so one flag can gather the outcome of several calls.
std::optional<std::string> optionalText(Slot slot, std::string& text, bool& ok) {
    if (slot == Slot::bad)
        ok = false;
    if (slot != Slot::value)
        return std::nullopt;
    return std::move(text);
}

} // namespace

// A strict JSON reader (RFC 8259, UTF-8, an optional byte order mark, no comments, numbers that
// fit a double) that maps the members of state.json as it goes and skips every other member.
class SnapshotParser {
public:
    // The parser points into the caller's bytes and copies none of them up front, so they must
    // stay alive until document() returns.
    SnapshotParser(SnapshotDecoder& decoder, std::string_view bytes)
        : m_decoder(decoder), m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    // Reads the whole text before judging any member, so a grammar error near the end wins over a
    // wrong schemaVersion near the start.
    Snapshot document() {
        if (m_p != m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
            // The length is tested first because the two bytes after 0xEF may not exist. Since
            // 0xEF cannot start a JSON value, an incomplete mark is an error.
            if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB ||
                static_cast<unsigned char>(m_p[2]) != 0xBF)
                notJson();
            m_p += 3;
        }
        Snapshot snapshot;
        Slot version = Slot::missing, generated = Slot::missing, creators = Slot::missing;
        long long versionValue = 0;
        std::string generatedText;
        // A top level such as [1] is valid JSON but no snapshot. It is still read to the end so
        // that broken text gets the JSON error instead of this one; empty input fails inside
        // skipValue().
        if (peek() != '{') {
            skipValue();
            atEnd();
            unreadable("snapshot");
        }
        members([&](const std::string& key) {
            if (key == "schemaVersion") {
                version = readInteger(versionValue);
            } else if (key == "generatedAt") {
                generated = readString(generatedText);
            } else if (key == "creators") {
                // A repeated "creators" replaces the earlier list, so the last one counts, as it
                // does for the other members.
                snapshot.creators.clear();
                creators = readCreators(snapshot.creators);
            } else {
                skipValue();
            }
        });
        atEnd();
        // The value is read as long long and must fit 32 bits before the cast below. Thus
        // 3000000000 is refused, while 1.0 is accepted as 1.
        if (version != Slot::value || versionValue < INT32_MIN || versionValue > INT32_MAX)
            unreadable("schemaVersion");
        snapshot.schemaVersion = static_cast<int>(versionValue);
        // A missing, null or non-string date takes the same path as a text that parseIsoDate()
        // cannot read.
        const auto date = generated == Slot::value ? parseIsoDate(generatedText) : std::nullopt;
        if (!date)
            unreadable("generatedAt");
        snapshot.generatedAt = *date;
        if (creators != Slot::value)
            unreadable("creators");
        return snapshot;
    }

private:
    // Skips whitespace and returns the next character without consuming it. At the end it returns
    // '\0', which matches no token, so callers need no separate end test before comparing.
    char peek() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
        return m_p == m_end ? '\0' : *m_p;
    }

    void expect(char c) {
        if (peek() != c)
            notJson();
        ++m_p;
    }

    void atEnd() {
        // A zero byte in the input also makes peek() return '\0', hence the second test that the
        // end was really reached.
        if (peek() != '\0' || m_p != m_end)
            notJson();
    }

    // Compares bytes without looking at what follows the word: for "truex" the word is consumed,
    // and the next peek() finds the x and rejects it.
    void literal(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            notJson();
        m_p += n;
    }

    // Reads exactly four hex digits, most significant first: "20AC" gives 0x20AC. The length test
    // covers all four, so the loop needs none.
    int hex4() {
        if (m_end - m_p < 4)
            notJson();
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                notJson();
        }
        return value;
    }

    // Writes one code point in the shortest UTF-8 form. 0x20AC falls in the three-byte range and
    // becomes E2 82 AC. Surrogates must not get here; the escape handling in string() pairs or
    // rejects them first.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // The bytes of one well-formed UTF-8 sequence that starts with `lead` (not ASCII); 0 if none.
    size_t utf8Length(unsigned char lead) const {
        // Tests the byte i places after the lead, and is false if the input ends before it, so a
        // sequence cut short counts as malformed.
        auto in = [&](size_t i, unsigned char lo, unsigned char hi) {
            if (m_end - m_p <= static_cast<std::ptrdiff_t>(i))
                return false;
            const auto c = static_cast<unsigned char>(m_p[i]);
            return c >= lo && c <= hi;
        };
        // Leads 0xC0 and 0xC1 fall through to 0, as they could only start an overlong form of an
        // ASCII character.
        if (lead >= 0xC2 && lead <= 0xDF)
            return in(1, 0x80, 0xBF) ? 2 : 0;
        // After 0xE0 a second byte below 0xA0 would encode a value that fits in two bytes, so it
        // is refused as overlong.
        if (lead == 0xE0)
            return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        // The lower ceiling of 0x9F keeps out the surrogates U+D800 to U+DFFF, which UTF-8 may not
        // carry.
        if (lead == 0xED)
            return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
        // A second byte below 0x90 would be overlong here, and after 0xF4 one above 0x8F would
        // pass U+10FFFF.
        if (lead == 0xF0)
            return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3)
            return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        if (lead == 0xF4)
            return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // At the opening quote: the string's text, escapes resolved.
    void string(std::string& out) {
        // Clearing rather than replacing the string lets a reused buffer keep its room. Nothing
        // from the previous text may remain, because the parts below are appended.
        out.clear();
        ++m_p;
        for (;;) {
            // Plain ASCII is gathered as one run and appended in one go; the scan stops at
            // whatever needs a closer look.
            const char* run = m_p;
            while (m_p != m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                    break;
                ++m_p;
            }
            out.append(run, m_p);
            if (m_p == m_end)
                notJson();
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return;
            }
            // JSON wants control characters escaped, so a raw line break inside a string is an
            // error.
            if (c < 0x20)
                notJson();
            if (c >= 0x80) {
                const size_t n = utf8Length(c);
                if (n == 0)
                    notJson();
                out.append(m_p, n);
                m_p += n;
                continue;
            }
            // A backslash.
            if (++m_p == m_end)
                notJson();
            // The pointer moves past the escape letter here, so case 'u' finds its four digits
            // next.
            switch (*m_p++) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t cp = static_cast<std::uint32_t>(hex4());
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        notJson();
                    m_p += 2;
                    const auto low = static_cast<std::uint32_t>(hex4());
                    if (low < 0xDC00 || low > 0xDFFF)
                        notJson();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    notJson();
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                notJson();
            }
        }
    }

    // At a number: checks its form and that it fits a double, as a tree's reader does. With
    // `integer`, also its value as a whole number when it is one (nullopt otherwise).
    void number(std::optional<long long>* integer = nullptr) {
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        // Moves past a run of digits and returns its length, so that zero shows where the grammar
        // demands a digit and there is none.
        auto digits = [&] {
            const char* from = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (m_p == m_end)
            notJson();
        // A leading zero stands alone: for "01" the number ends after the 0, and the caller then
        // rejects the 1 as an unexpected character.
        if (*m_p == '0')
            ++m_p;
        else if (digits() == 0)
            notJson();
        bool whole = true;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            whole = false;
            if (digits() == 0)
                notJson();
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            whole = false;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digits() == 0)
                notJson();
        }
        // The C conversion functions need a terminated string, which the input bytes need not be.
        const std::string token(start, m_p);
        const bool negative = *start == '-';
        if (whole) {
            // strtoll and strtoull set errno on overflow but do not reset it on success, so an old
            // error would look like a new one.
            errno = 0;
            char* stop = nullptr;
            if (negative) {
                const long long v = std::strtoll(token.c_str(), &stop, 10);
                if (errno == 0) {
                    if (integer)
                        *integer = v;
                    return;
                }
            } else {
                const unsigned long long v = std::strtoull(token.c_str(), &stop, 10);
                if (errno == 0) {
                    if (integer) {
                        // A value between LLONG_MAX and the unsigned maximum is a valid number but
                        // has no long long form, so it is reported as not whole instead of
                        // wrapping to a negative.
                        if (v > static_cast<unsigned long long>(LLONG_MAX))
                            *integer = std::nullopt;
                        else
                            *integer = static_cast<long long>(v);
                    }
                    return;
                }
            }
        }
        // Read as a double, the way the tree's reader does, with the locale's decimal point.
        std::string text = token;
        // strtod expects the decimal point of the current C locale. Where that is a comma, "1.5"
        // would otherwise stop at the point and read as 1.
        const char* point = std::localeconv()->decimal_point;
        if (point && *point && *point != '.')
            for (char& c : text)
                if (c == '.')
                    c = *point;
        const double d = std::strtod(text.c_str(), nullptr);
        // A number such as 1e400 overflows to infinity, which counts as malformed JSON even in a
        // member that is skipped.
        if (!std::isfinite(d))
            notJson();
        if (integer) {
            // Whole numbers in fraction or exponent form count too, so 1e3 gives 1000. Below 9e15
            // a double holds every whole number exactly and the cast cannot overflow.
            if (d == std::floor(d) && std::fabs(d) < 9e15)
                *integer = static_cast<long long>(d);
            else
                *integer = std::nullopt;
        }
    }

    // Any JSON value, checked and dropped; nesting is followed without recursion.
    void skipValue() {
        // The stack holds the closing bracket each open container still awaits. It belongs to the
        // decoder so its room is kept, and deeply nested input grows this vector instead of the
        // call stack.
        std::vector<char>& nesting = m_decoder.m_nesting;
        nesting.clear();
        for (;;) {
            // A value.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++m_p;
                const char close = c == '{' ? '}' : ']';
                if (peek() == close) {
                    ++m_p;
                } else {
                    nesting.push_back(close);
                    // In an object the name and colon are consumed here, so the loop again stands
                    // at a value. For {"a":[1]} the stack grows to } and ], then both are popped
                    // after the 1.
                    if (close == '}')
                        key();
                    continue;
                }
            } else if (c == '"') {
                // The text is decoded although it is dropped, so bad escapes or UTF-8 in an
                // unknown member still fail the document.
                string(m_scratch);
            } else if (c == 't') {
                literal("true");
            } else if (c == 'f') {
                literal("false");
            } else if (c == 'n') {
                literal("null");
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                number();
            } else {
                notJson();
            }
            // After a value: the next one of its container, or the containers' ends.
            for (;;) {
                if (nesting.empty())
                    return;
                // A comma leads to another value, where a closing bracket would be refused, so
                // trailing commas are errors. A closer must match the innermost container; after
                // it the loop goes on, since the closed container was itself a value.
                const char next = peek();
                if (next == ',') {
                    ++m_p;
                    if (nesting.back() == '}')
                        key();
                    break;
                }
                if (next != nesting.back())
                    notJson();
                ++m_p;
                nesting.pop_back();
            }
        }
    }

    // A member name and its colon.
    const std::string& key() {
        if (peek() != '"')
            notJson();
        // The name lives in m_key until the next name is read, at any depth. A caller must be done
        // with the reference before it reads a value that may hold an object.
        string(m_key);
        expect(':');
        return m_key;
    }

    // At an object: calls onMember with each member's name, at its value, which it must read.
    template <class OnMember> void members(OnMember onMember) {
        expect('{');
        if (peek() == '}') {
            ++m_p;
            return;
        }
        for (;;) {
            // The name is compared before the value is read, which reuses its buffer.
            onMember(key());
            const char next = peek();
            if (next != ',' && next != '}')
                notJson();
            ++m_p;
            if (next == '}')
                return;
        }
    }

    // On null or another type, out is left as it was, so callers must go by the returned slot and
    // not by the text.
    Slot readString(std::string& out) {
        const char c = peek();
        if (c == '"') {
            string(out);
            return Slot::value;
        }
        if (c == 'n') {
            literal("null");
            return Slot::missing;
        }
        // The unwanted value is still read to its end: the parser then stands at the next
        // separator, and a grammar error inside the value is not lost.
        skipValue();
        return Slot::bad;
    }

    Slot readBool(bool& out) {
        const char c = peek();
        if (c == 't' || c == 'f') {
            literal(c == 't' ? "true" : "false");
            out = c == 't';
            return Slot::value;
        }
        if (c == 'n') {
            literal("null");
            return Slot::missing;
        }
        skipValue();
        return Slot::bad;
    }

    Slot readInteger(long long& out) {
        const char c = peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::optional<long long> value;
            number(&value);
            // The number is sound JSON but not a whole one in range, such as 1.5; it has been
            // consumed already, so nothing is left to skip.
            if (!value)
                return Slot::bad;
            out = *value;
            return Slot::value;
        }
        if (c == 'n') {
            literal("null");
            return Slot::missing;
        }
        skipValue();
        return Slot::bad;
    }

    // A value that must be an object: null is missing, any other value bad.
    template <class Read> Slot readObject(Read read) {
        const char c = peek();
        // read() gets the parser still at the brace and must consume the whole object, even when
        // its content turns out to be unfit.
        if (c == '{')
            return read() ? Slot::value : Slot::bad;
        if (c == 'n') {
            literal("null");
            return Slot::missing;
        }
        skipValue();
        return Slot::bad;
    }

    // Appends the entries in file order, which becomes the order of the watchlist in the snapshot.
    // An empty list is a valid value.
    Slot readCreators(std::vector<CreatorSnapshot>& out) {
        const char c = peek();
        if (c == 'n') {
            literal("null");
            return Slot::missing;
        }
        if (c != '[') {
            skipValue();
            return Slot::bad;
        }
        ++m_p;
        // One unfit entry spoils the whole list, yet reading goes on to the closing bracket so
        // that the rest is still checked as JSON.
        bool ok = true;
        if (peek() == ']') {
            ++m_p;
            return Slot::value;
        }
        for (;;) {
            if (peek() == '{') {
                CreatorSnapshot entry;
                if (creatorSnapshot(entry))
                    out.push_back(std::move(entry));
                else
                    ok = false;
            } else {
                skipValue();
                ok = false;
            }
            const char next = peek();
            if (next != ',' && next != ']')
                notJson();
            ++m_p;
            if (next == ']')
                break;
        }
        return ok ? Slot::value : Slot::bad;
    }

    // Both parts must be present and fit. On false the entry may be half filled, and
    // readCreators() drops it.
    bool creatorSnapshot(CreatorSnapshot& entry) {
        Slot creator = Slot::missing, observation = Slot::missing;
        // The locals share their names with the two reader methods, hence this-> in the calls
        // below.
        members([&](const std::string& key) {
            if (key == "creator")
                creator = readObject([&] { return this->creator(entry.creator); });
            else if (key == "observation")
                observation = readObject([&] { return this->observation(entry.observation); });
            else
                skipValue();
        });
        return creator == Slot::value && observation == Slot::value;
    }

    bool creator(Creator& out) {
        // Reused, so that the texts only read here (ID, platform) keep their buffers.
        CreatorSlots& s = m_creator;
        // Without this reset a member absent here would keep the slot of the creator before it,
        // and that one's avatar link could pass for this one's.
        s.sId = s.sPlatform = s.sHandle = s.sName = s.sAvatar = s.sNotifications = Slot::missing;
        members([&](const std::string& key) {
            if (key == "id")
                s.sId = readString(s.id);
            else if (key == "platform")
                s.sPlatform = readString(s.platform);
            else if (key == "handle")
                s.sHandle = readString(s.handle);
            else if (key == "name")
                s.sName = readString(s.name);
            else if (key == "avatarURL")
                s.sAvatar = readString(s.avatarURL);
            else if (key == "notifications")
                s.sNotifications = readBool(s.notifications);
            else
                skipValue();
        });
        // The avatar is the one member that may be missing; every other slot must hold a value.
        if (s.sId != Slot::value || s.sPlatform != Slot::value || s.sHandle != Slot::value ||
            s.sName != Slot::value || s.sNotifications != Slot::value || s.sAvatar == Slot::bad)
            return false;
        // Content is judged only after the object has ended, when each text is the last one given
        // for its key.
        const auto id = Uuid::parse(s.id);
        const auto platform = platformFromRawValue(s.platform);
        if (!id || !platform)
            return false;
        if (s.sAvatar == Slot::value && !m_decoder.absoluteUrl(s.avatarURL))
            return false;
        // Nothing is written to out until all checks have passed. Handle, name and avatar are
        // moved, since the slots are not read again before the next creator overwrites them.
        out.id = *id;
        out.platform = *platform;
        out.handle = std::move(s.handle);
        out.name = std::move(s.name);
        out.avatarURL = s.sAvatar == Slot::value ? std::optional(std::move(s.avatarURL)) : std::nullopt;
        out.notifications = s.notifications;
        return true;
    }

    bool observation(Observation& out) {
        ObservationSlots& s = m_observation; // as in creator()
        s.sState = s.sChecked = s.sExpires = s.sDisplay = s.sAvatar = s.sStream = s.sTitle = s.sSession =
            s.sMessage = s.sNoShow = Slot::missing;
        members([&](const std::string& key) {
            // Branching on the first letter saves comparing each name with all the others. A match
            // reads its value and returns; every other path leaves the switch and reaches
            // skipValue(), so the value is consumed exactly once. A new member belongs under its
            // own first letter.
            switch (key.empty() ? '\0' : key[0]) {
            case 'a':
                if (key == "avatarURL")
                    return void(s.sAvatar = readString(s.avatarURL));
                break;
            case 'c':
                if (key == "checkedAt")
                    return void(s.sChecked = readString(s.checkedAt));
                break;
            case 'd':
                if (key == "displayName")
                    return void(s.sDisplay = readString(s.displayName));
                break;
            case 'e':
                if (key == "expiresAt")
                    return void(s.sExpires = readString(s.expiresAt));
                break;
            case 'm':
                if (key == "message")
                    return void(s.sMessage = readString(s.message));
                break;
            case 'n':
                if (key == "noLiveShowDetected")
                    return void(s.sNoShow = readBool(s.noLiveShowDetected));
                break;
            case 's':
                if (key == "state")
                    return void(s.sState = readString(s.state));
                if (key == "sessionID")
                    return void(s.sSession = readString(s.sessionID));
                if (key == "streamURL")
                    return void(s.sStream = readString(s.streamURL));
                break;
            case 't':
                if (key == "title")
                    return void(s.sTitle = readString(s.title));
                break;
            default:
                break;
            }
            skipValue();
        });
        // An observation cannot do without its state and both times; the remaining members are
        // optional.
        if (s.sState != Slot::value || s.sChecked != Slot::value || s.sExpires != Slot::value)
            return false;
        const auto state = liveStateFromRawValue(s.state);
        const auto checked = parseIsoDate(s.checkedAt);
        const auto expires = parseIsoDate(s.expiresAt);
        if (!state || !checked || !expires)
            return false;
        // The links are tested before optionalText() moves them away. A slot that is bad passes by
        // here and is caught there.
        for (const auto& [slot, text] :
             {std::pair{s.sAvatar, &s.avatarURL}, std::pair{s.sStream, &s.streamURL}})
            if (slot == Slot::value && !m_decoder.absoluteUrl(*text))
                return false;
        // Starts with the flag, whose slot does not go through optionalText(); the calls below add
        // the outcome of each text.
        bool ok = s.sNoShow != Slot::bad;
        out.state = *state;
        out.checkedAt = *checked;
        out.expiresAt = *expires;
        out.displayName = optionalText(s.sDisplay, s.displayName, ok);
        out.avatarURL = optionalText(s.sAvatar, s.avatarURL, ok);
        out.streamURL = optionalText(s.sStream, s.streamURL, ok);
        out.title = optionalText(s.sTitle, s.title, ok);
        out.sessionID = optionalText(s.sSession, s.sessionID, ok);
        out.message = optionalText(s.sMessage, s.message, ok);
        // An absent flag stays nullopt and does not become false, so the two remain distinct in
        // the result.
        out.noLiveShowDetected =
            s.sNoShow == Slot::value ? std::optional(s.noLiveShowDetected) : std::nullopt;
        return ok;
    }

    SnapshotDecoder& m_decoder;
    const char* m_p;
    const char* m_end;
    // The latest member name read; skipping or reading a nested object overwrites it.
    std::string m_key;
    std::string m_scratch;
    // These two keep their buffers across all entries of a document. One of each is enough,
    // because creators and observations do not nest in themselves.
    CreatorSlots m_creator;
    ObservationSlots m_observation;
};

Snapshot SnapshotDecoder::decode(std::string_view bytes) {
    // Links of creators since removed, or of files that did not decode, are forgotten once the set
    // outgrows the last good watchlist well.
    struct Bound {
        SnapshotDecoder& d;
        // The destructor runs on success and when parsing throws, so failing files cannot make the
        // set grow without end.
        ~Bound() {
            // The limit follows the last good creator count: for 10 creators it is 4 * (2 * 10 +
            // 64) = 336 links. The fixed part gives a short or empty list some room. Clearing
            // costs only fresh checks next time.
            if (d.m_urls.size() > 4 * (2 * d.m_creators + 64))
                d.m_urls.clear();
        }
    } bound{*this};
    Snapshot snapshot = SnapshotParser(*this, bytes).document();
    // Skipped when the parser throws, which leaves the count of the last good document in force.
    m_creators = snapshot.creators.size();
    return snapshot;
}

// Remembers the texts that passed, so links that recur from one decode to the next are not parsed
// again. Refused texts are not kept and are checked anew each time.
bool SnapshotDecoder::absoluteUrl(const std::string& text) {
    if (m_urls.count(text))
        return true;
    if (!isAbsoluteUrl(text))
        return false;
    m_urls.insert(text);
    return true;
}

} // namespace skyvane
