/*
 * Turns typed text into a valid Creator, and a Creator into the address of its profile page.
 * create() cleans the handle, checks it against the general rules and then the platform's own, and
 * throws InputError before any Creator is built. The stored handle is the form that is compared
 * and put into links, while the name keeps its capitals for display. profileURL() picks the path
 * each platform uses and falls back to the site's root when the handle cannot form a link.
 */
#include "Creator.h"

#include "InputError.h"
#include "Url.h"

#include <algorithm>

namespace skyvane {

namespace {

constexpr std::string_view kUrlText = "Enter a creator username, not a full URL.";
constexpr std::string_view kYouTubeText = "YouTube needs its 24-character channel ID, starting with UC.";
constexpr std::string_view kKickText = "Kick usernames must be 25 characters or fewer.";

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims ASCII white space and the Unicode line and space separators a paste may carry.
std::string_view trimSpace(std::string_view s) {
    // Returns the separator's length in bytes, or 0 for none; these characters take two or three
    // bytes in UTF-8, so one byte at a time would not do.
    auto startsWithUnicodeSpace = [](std::string_view v) -> size_t {
        static const std::string_view kSeps[] = {"\u00A0", "\u2028", "\u2029", "\u0085", "\u3000", "\u2009",
                                                 "\u200A", "\u2002", "\u2003", "\u202F", "\u205F"};
        for (auto sep : kSeps)
            if (v.starts_with(sep))
                return sep.size();
        return 0;
    };
    auto endsWithUnicodeSpace = [](std::string_view v) -> size_t {
        static const std::string_view kSeps[] = {"\u00A0", "\u2028", "\u2029", "\u0085", "\u3000", "\u2009",
                                                 "\u200A", "\u2002", "\u2003", "\u202F", "\u205F"};
        for (auto sep : kSeps)
            if (v.ends_with(sep))
                return sep.size();
        return 0;
    };
    // Checks both kinds again after each removal, so mixed runs such as a space, a no-break space
    // and a tab go completely.
    for (;;) {
        if (!s.empty() && isSpace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        else if (size_t n = startsWithUnicodeSpace(s))
            s.remove_prefix(n);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && isSpace(static_cast<unsigned char>(s.back())))
            s.remove_suffix(1);
        else if (size_t n = endsWithUnicodeSpace(s))
            s.remove_suffix(n);
        else
            break;
    }
    return s;
}

bool isHandleChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Counts user-visible characters closely enough for a length cap: UTF-8 lead bytes.
size_t characterCount(std::string_view s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `limit` code points of s.
std::string_view prefixCharacters(std::string_view s, size_t limit) {
    // Cuts only where a new character starts, so no UTF-8 sequence is split. With a limit of 2,
    // "aéb" is cut at byte 3 and gives "aé".
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == limit)
                return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A segment of "." or ".." is a path step in a URL and would lead to another page, so handles made
// only of dots are refused.
bool linkableHandle(std::string_view s) {
    return !s.empty() && !std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; });
}

} // namespace

Creator Creator::create(const Uuid& id, Platform platform, std::string_view handle, std::string_view name,
                        bool notifications) {
    // Outer space goes first, then every "@" at either end: " @@Shop@ " becomes "Shop". Space is
    // not trimmed again, so "@ shop" keeps its inner space and is refused.
    std::string_view cleaned = trimSpace(handle);
    while (!cleaned.empty() && cleaned.front() == '@')
        cleaned.remove_prefix(1);
    while (!cleaned.empty() && cleaned.back() == '@')
        cleaned.remove_suffix(1);

    // Only ASCII is admitted, so bytes and characters agree here.
    const bool admitted = std::all_of(cleaned.begin(), cleaned.end(),
                                      [](char c) { return isHandleChar(static_cast<unsigned char>(c)); });
    // Slashes and colons are not handle characters, so a pasted address fails here, which is why
    // the message speaks of a full URL.
    if (cleaned.empty() || characterCount(cleaned) > 100 || !admitted || !linkableHandle(cleaned))
        throw InputError::invalid(std::string(kUrlText));
    if (platform == Platform::youtube && !(cleaned.starts_with("UC") && cleaned.size() == 24))
        throw InputError::invalid(std::string(kYouTubeText));
    if (platform == Platform::kick && cleaned.size() > 25)
        throw InputError::invalid(std::string(kKickText));

    Creator c;
    c.id = id;
    c.platform = platform;
    // YouTube channel IDs are case-sensitive and stay as typed. Other handles are lowered, so
    // "Shop" and "shop" count as the same creator when LiveEngine::add() looks for duplicates.
    c.handle = platform == Platform::youtube ? std::string(cleaned) : lower(cleaned);
    // A blank name falls back to the cleaned handle before lowering: "@Shop" gives the handle
    // "shop" and the name "Shop".
    c.name = trimSpace(name).empty() ? std::string(cleaned) : std::string(prefixCharacters(name, 100));
    c.notifications = notifications;
    return c;
}

std::string Creator::profileURL() const {
    const std::string_view domain = webDomain(platform);
    const bool bare = platform == Platform::poshmark || platform == Platform::kick;
    std::string root = "https://" + std::string(bare ? "" : "www.") + std::string(domain) + "/";
    // Checked here as well as in create(), so an empty or dots-only handle still yields a working
    // site address.
    if (!linkableHandle(handle))
        return root;
    const std::string segment = percentEncode(handle);
    switch (platform) {
    case Platform::whatnot:
        return root + "user/" + segment;
    case Platform::poshmark:
        return root + "closet/" + segment;
    case Platform::tiktok:
        return root + "@" + segment;
    case Platform::youtube:
        return root + "channel/" + segment;
    case Platform::kick:
        // A Kick handle made only of digits gets the site's root: "12345" has no profile link,
        // while "shop1" has one.
        return allDigits(handle) ? root : root + segment;
    case Platform::facebook:
    case Platform::twitch:
        return root + segment;
    }
    return root;
}

} // namespace skyvane
