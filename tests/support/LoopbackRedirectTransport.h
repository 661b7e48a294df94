#pragma once

#include "CurlTransport.h"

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

} // namespace skyvane::test
