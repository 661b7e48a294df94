#include "SkyvaneCore/model/Creator.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/UnicodeText.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/model/InputError.h"

#include <algorithm>

namespace skyvane {

namespace {

constexpr std::string_view kUrlText = "Enter a creator username, not a full URL.";
constexpr std::string_view kYouTubeText = "YouTube needs its 24-character channel ID, starting with UC.";
constexpr std::string_view kKickText = "Kick usernames must be 25 characters or fewer.";

bool isHandleChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

bool linkableHandle(std::string_view s) {
    return !s.empty() && !std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; });
}

} // namespace

Creator Creator::create(const Uuid& id, Platform platform, std::string_view handle, std::string_view name,
                        bool notifications) {
    std::string_view cleaned = trimWhitespace(handle);
    while (!cleaned.empty() && cleaned.front() == '@')
        cleaned.remove_prefix(1);
    while (!cleaned.empty() && cleaned.back() == '@')
        cleaned.remove_suffix(1);

    // Only ASCII is admitted, so bytes and characters agree here.
    const bool admitted = std::all_of(cleaned.begin(), cleaned.end(),
                                      [](char c) { return isHandleChar(static_cast<unsigned char>(c)); });
    if (cleaned.empty() || characterCount(cleaned) > 100 || !admitted || !linkableHandle(cleaned))
        throw InputError::invalid(std::string(kUrlText));
    if (platform == Platform::youtube && !(cleaned.starts_with("UC") && cleaned.size() == 24))
        throw InputError::invalid(std::string(kYouTubeText));
    if (platform == Platform::kick && cleaned.size() > 25)
        throw InputError::invalid(std::string(kKickText));

    Creator c;
    c.id = id;
    c.platform = platform;
    c.handle = platform == Platform::youtube ? std::string(cleaned) : asciiLower(cleaned);
    c.name = trimWhitespace(name).empty() ? std::string(cleaned) : std::string(prefixCharacters(name, 100));
    c.notifications = notifications;
    return c;
}

std::string Creator::profileURL() const {
    const std::string_view domain = webDomain(platform);
    const bool bare = platform == Platform::poshmark || platform == Platform::kick;
    std::string root = "https://" + std::string(bare ? "" : "www.") + std::string(domain) + "/";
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
        return isAsciiDigits(handle) ? root : root + segment;
    case Platform::facebook:
    case Platform::twitch:
        return root + segment;
    }
    return root;
}

} // namespace skyvane
