#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// URL text helpers over libcurl's URL parser; URLs are kept as the exact text they came in.
struct UrlParts {
    std::string scheme; // lower-cased by the parser
    std::string host;
    bool hasUser = false;
    bool hasPassword = false;
    bool hasPort = false;
};

// Parses an absolute URL with any scheme; nullopt when it is not one.
std::optional<UrlParts> parseUrl(std::string_view text);

bool isAbsoluteUrl(std::string_view text);

// Percent-encodes every byte but ASCII letters, digits and "-._~", as "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);

} // namespace skyvane
