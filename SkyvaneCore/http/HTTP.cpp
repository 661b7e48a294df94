/*
 * Builds HTTPRequest values from URLs, query items, headers and form fields, and turns an
 * HTTPReply into its body or a thrown AdapterError. form starts from request with no query, so its
 * URL is left untouched; only a non-empty query goes through libcurl's URL parser. checked decides
 * by status and reads headers just for a 429, looking them up by the lower-case names that
 * HTTPReply::make produces.
 */
#include "SkyvaneCore/http/HTTP.h"

#include "SkyvaneCore/base/Url.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <curl/curl.h>
#include <memory>
#include <optional>

namespace skyvane {

namespace {

// Upper limit on the wait that a 429 reply can ask for: a header of 86400 seconds still holds for
// one hour.
constexpr double kMaxHoldSeconds = 3600;
constexpr double kDefaultRetrySeconds = 300;

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// With items n=1 and m=2, a URL ending in "/p?x=1#top" comes back ending in "/p?n=1&m=2#top".
std::string withQuery(const std::string& url, const std::vector<QueryItem>& query) {
    std::string encoded;
    for (const auto& item : query) {
        if (!encoded.empty())
            encoded.push_back('&');
        encoded += percentEncode(item.name) + "=" + percentEncode(item.value);
    }
    // The parser drops the old query; the new one is put in as encoded (the parser would lower-case
    // its hex digits), before the fragment.
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw AdapterError::invalidResponse();
    // A URL without a fragment makes this get fail, which is no error here and leaves suffix
    // empty. The text belongs to libcurl, so it is copied before curl_free.
    char* fragment = nullptr;
    std::string suffix;
    if (curl_url_get(u.get(), CURLUPART_FRAGMENT, &fragment, 0) == CURLUE_OK && fragment) {
        suffix = std::string("#") + fragment;
        curl_free(fragment);
    }
    char* out = nullptr;
    // Setting a part to null removes it. The fragment has to be read before this point, and both
    // parts must be gone so that "?" can be appended straight after the path.
    if (curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
        curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out)
        throw AdapterError::invalidResponse();
    std::string result(out);
    curl_free(out);
    return result + "?" + encoded + suffix;
}

// A finite, non-negative number of seconds in a plausible range, or nothing.
std::optional<double> headerSeconds(const HTTPReply& reply, const std::string& name) {
    auto it = reply.headers.find(name);
    if (it == reply.headers.end())
        return std::nullopt;
    std::string_view text = it->second;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    double value = 0;
    // The number must fill the whole text: "120" passes, while "120s" or an HTTP date gives
    // nothing and lets checked fall back.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    // from_chars also accepts "inf" and "nan", so a successful parse is not enough.
    if (!std::isfinite(value) || value < 0 || value > 1e10)
        return std::nullopt;
    return value;
}

} // namespace

bool hasHeaderBreak(std::string_view value) {
    // The length 3 is needed because the view would otherwise end at the NUL and not search for
    // it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

HTTPRequest HTTP::request(const std::string& url, const std::vector<QueryItem>& query,
                          const std::map<std::string, std::string>& headers) {
    HTTPRequest r;
    r.url = query.empty() ? url : withQuery(url, query);
    for (const auto& [name, value] : headers) {
        if (hasHeaderBreak(name) || hasHeaderBreak(value))
            throw AdapterError::unauthorized();
        r.headers.emplace_back(name, value);
    }
    return r;
}

HTTPRequest HTTP::form(const std::string& url, const std::map<std::string, std::string>& fields) {
    HTTPRequest r = request(url);
    r.method = "POST";
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [name, value] : fields) { // std::map iterates in ascending name order
        // Each field adds at least "=", so an empty body means the first field.
        if (!r.body.empty())
            r.body.push_back('&');
        r.body += percentEncode(name) + "=" + percentEncode(value);
    }
    return r;
}

std::string HTTP::checked(const HTTPReply& reply, TimePoint now) {
    if (reply.status >= 200 && reply.status <= 299)
        return reply.data;
    if (reply.status == 401 || reply.status == 403)
        throw AdapterError::unauthorized();
    if (reply.status == 429) {
        // Work in seconds from now so that far-off resets cannot overflow the clock type.
        const double nowEpoch = secondsBetween(TimePoint{}, now);
        // With now at 1000 s, a reset of 1060 waits 60 s and one of 9000 is cut from 8000 to 3600.
        // The retry-after header counts only if ratelimit-reset is absent or unreadable.
        double wait = kDefaultRetrySeconds;
        if (auto epoch = headerSeconds(reply, "ratelimit-reset"))
            wait = *epoch - nowEpoch;
        else if (auto after = headerSeconds(reply, "retry-after"))
            wait = *after;
        throw AdapterError::rateLimited(addSeconds(now, std::min(wait, kMaxHoldSeconds)));
    }
    throw AdapterError::service(reply.status);
}

} // namespace skyvane
