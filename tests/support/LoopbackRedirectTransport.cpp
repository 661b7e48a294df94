/*
 * Records each URL, swaps its scheme and authority for the loopback address and sends the
 * otherwise unchanged request through curl; a helper pads JSON for size-limit tests.
 */
#include "tests/support/LoopbackRedirectTransport.h"

namespace skyvane::test {

LoopbackRedirectTransport::LoopbackRedirectTransport(int port) : m_port(port) {}

HTTPReply LoopbackRedirectTransport::send(const HTTPRequest& request, std::stop_token stop) const {
    {
        std::lock_guard lock(m_mutex);
        m_urls.push_back(request.url);
    }
    // scheme://authority/rest -> http://127.0.0.1:port/rest
    const auto schemeEnd = request.url.find("://");
    const auto authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    // The search starts after "://" so that its slashes are not taken for the path.
    const auto restStart = request.url.find_first_of("/?#", authorityStart);
    std::string rest = restStart == std::string::npos ? "/" : request.url.substr(restStart);
    // A query straight after the host, as in "host?x=1", becomes "/?x=1".
    if (rest.front() != '/')
        rest.insert(0, "/");
    HTTPRequest local = request;
    local.url = "http://127.0.0.1:" + std::to_string(m_port) + rest;
    return m_curl.send(local, stop);
}

std::vector<std::string> LoopbackRedirectTransport::originalUrls() const {
    std::lock_guard lock(m_mutex);
    return m_urls;
}

std::string paddedJson(const std::string& json, std::size_t size) {
    std::string out = json;
    // Longer text is returned whole, never cut; "{}" with size 5 gets three spaces.
    if (out.size() < size)
        out.append(size - out.size(), ' ');
    return out;
}

} // namespace skyvane::test
