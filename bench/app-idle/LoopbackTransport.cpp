/*
 * Replaces everything before a URL's path, query or fragment with the loopback origin and passes a
 * copy of the request on to libcurl.
 */
#include "bench/app-idle/LoopbackTransport.h"

namespace skyvane {

LoopbackTransport::LoopbackTransport(int port) : m_origin("http://127.0.0.1:" + std::to_string(port)) {}

HTTPReply LoopbackTransport::send(const HTTPRequest& request, std::stop_token stop) const {
    // scheme://authority/rest -> http://127.0.0.1:port/rest
    const auto schemeEnd = request.url.find("://");
    const auto authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const auto restStart = request.url.find_first_of("/?#", authorityStart);
    std::string rest = restStart == std::string::npos ? "/" : request.url.substr(restStart);
    // A URL ending in "host?q=1" leaves "?q=1", which becomes "/?q=1"; rest is never empty here.
    if (rest.front() != '/')
        rest.insert(0, "/");
    HTTPRequest local = request;
    local.url = m_origin + rest;
    return m_curl.send(local, stop);
}

} // namespace skyvane
