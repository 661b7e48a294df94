/*
 * Checks and takes apart URLs with libcurl's URL parser, and percent-encodes text byte by byte.
 * parseUrl and isAbsoluteUrl set up the parser in the same way and both require a scheme, so a
 * change to what one accepts belongs in the other too.
 */
#include "SkyvaneCore/base/Url.h"

#include <curl/curl.h>
#include <memory>

namespace skyvane {

namespace {

// Releases the handle on every return path.
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* out = nullptr;
    // With no flags, a port is reported only if the URL spells it out; no default is filled in.
    if (curl_url_get(u, which, &out, 0) != CURLUE_OK || out == nullptr)
        return std::nullopt;
    std::string value(out);
    curl_free(out);
    return value;
}

} // namespace

std::optional<UrlParts> parseUrl(std::string_view text) {
    // libcurl reads a C string and would stop at an embedded NUL, accepting just the text before
    // it.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u)
        return std::nullopt;
    // A string_view need not end in NUL, so the parser gets a copy that does.
    const std::string copy(text);
    if (curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    if (!scheme)
        return std::nullopt;
    parts.scheme = *scheme;
    // A URL without a host still parses, with host left empty.
    parts.host = part(u.get(), CURLUPART_HOST).value_or("");
    parts.hasUser = part(u.get(), CURLUPART_USER).has_value();
    parts.hasPassword = part(u.get(), CURLUPART_PASSWORD).has_value();
    parts.hasPort = part(u.get(), CURLUPART_PORT).has_value();
    return parts;
}

bool isAbsoluteUrl(std::string_view text) {
    // What parseUrl accepts, without taking the URL apart.
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u)
        return false;
    const std::string copy(text);
    if (curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    const bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme != nullptr;
    curl_free(scheme);
    return ok;
}

std::string percentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up index kHex correctly: C3 A9 becomes %C3%A9.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace skyvane
