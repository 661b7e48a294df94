/*
 * Turns a typed handle and name into a Creator, or throws InputError, and builds the profile link
 * of an existing one. create trims first, then applies the general character rules, then the
 * platform's own rule, and fills the value only when all have passed. profileURL tests the handle
 * again because creators read from JSON do not go through create.
 */
#include "SkyvaneCore/model/Creator.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/UnicodeText.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/model/InputError.h"

#include <algorithm>

namespace skyvane {

namespace {

constexpr std::string_view kUrlText = "Enter a creator username, not a full URL.";

bool isHandleChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// A handle of dots alone, such as "..", would act as a path step in a link instead of naming a
// profile.
bool linkableHandle(std::string_view s) {
    return !s.empty() && !std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; });
}

} // namespace

Creator Creator::create(const Uuid& id, Platform platform, std::string_view handle, std::string_view name,
                        bool notifications) {
    // Whitespace goes before the @ signs, so " @ann@ " becomes "ann"; a space inside the signs
    // stays and is refused below.
    std::string_view cleaned = trimWhitespace(handle);
    while (!cleaned.empty() && cleaned.front() == '@')
        cleaned.remove_prefix(1);
    while (!cleaned.empty() && cleaned.back() == '@')
        cleaned.remove_suffix(1);

    // Only ASCII is admitted, so bytes and characters agree here.
    const bool admitted = std::all_of(cleaned.begin(), cleaned.end(),
                                      [](char c) { return isHandleChar(static_cast<unsigned char>(c)); });
    if (cleaned.empty() || characterCount(cleaned) > HandleRule::kMaxLength || !admitted ||
        !linkableHandle(cleaned))
        throw InputError::invalid(std::string(kUrlText));
    const HandleRule& rule = handleRule(platform);
    if (!cleaned.starts_with(rule.prefix) || cleaned.size() < rule.minLength ||
        cleaned.size() > rule.maxLength)
        throw InputError::invalid(std::string(rule.refusal));

    Creator c;
    c.id = id;
    c.platform = platform;
    c.handle = rule.keepsCase ? std::string(cleaned) : asciiLower(cleaned);
    // A blank name takes the handle in its typed case: where case is not kept, "Ann" gives handle
    // "ann" and name "Ann".
    c.name = trimWhitespace(name).empty() ? std::string(cleaned) : std::string(prefixCharacters(name, 100));
    c.notifications = notifications;
    return c;
}

std::string Creator::profileURL() const {
    const ProfileLink& link = profileLink(platform);
    const std::string root =
        "https://" + std::string(link.bareDomain ? "" : "www.") + std::string(webDomain(platform)) + "/";
    if (!linkableHandle(handle) || (link.digitsLinkToRoot && isAsciiDigits(handle)))
        return root;
    return root + std::string(link.path) + percentEncode(handle);
}

} // namespace skyvane
