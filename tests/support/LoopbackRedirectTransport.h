#pragma once

#include "SkyvaneCore/http/CurlTransport.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace skyvane::test {

// The real CurlTransport, but every request goes to http://127.0.0.1:<port> with its path and query
// kept, so adapters built for the services' hosts can be run against a LoopbackHttpServer.
class LoopbackRedirectTransport : public HTTPTransport {
public:
    explicit LoopbackRedirectTransport(int port);
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;
    // The URLs as the adapter built them, before rewriting.
    std::vector<std::string> originalUrls() const;

private:
    CurlTransport m_curl;
    int m_port;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_urls;
};

// The largest reply body a request accepts by default (5 MB).
inline constexpr std::size_t kReplyBodyLimit = 5 * 1024 * 1024;

// A valid JSON reply padded with trailing spaces to exactly size bytes: still the same JSON, so only
// a size limit can refuse it.
std::string paddedJson(const std::string& json, std::size_t size);

} // namespace skyvane::test
