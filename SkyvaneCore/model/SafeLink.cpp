#include "SkyvaneCore/model/SafeLink.h"

#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/base/Url.h"

#include <algorithm>
#include <string>

namespace skyvane {

namespace {

bool hostAllowed(const std::string& host, Platform platform) {
    const std::string domain(webDomain(platform));
    const std::string_view other = otherLinkHost(platform);
    return host == domain || host == "www." + domain || (!other.empty() && host == other);
}

} // namespace

bool SafeLink::allows(std::string_view url, Platform platform) {
    constexpr std::string_view kPrefix = "https://";
    if (!url.starts_with(kPrefix))
        return false;
    // Printable ASCII only and no backslash: parsers disagree on anything else.
    if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '\\'; }))
        return false;

    // The authority runs to the first "/", "?" or "#"; it may hold only a host name.
    const std::string_view rest = url.substr(kPrefix.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const bool plainHost = !authority.empty() && std::all_of(authority.begin(), authority.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-';
    });
    if (!plainHost || !hostAllowed(asciiLower(authority), platform))
        return false;

    // The URL parser must read the same: https, no user, password or port, the same host.
    const auto parts = parseUrl(url);
    return parts && parts->scheme == "https" && !parts->hasUser && !parts->hasPassword && !parts->hasPort &&
           asciiLower(parts->host) == asciiLower(authority);
}

} // namespace skyvane
