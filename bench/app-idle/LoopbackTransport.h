#pragma once

#include "SkyvaneCore/http/CurlTransport.h"

namespace skyvane {

// The real libcurl transport with every request sent to http://127.0.0.1:<port> instead, path and
// query kept, so the whole app can be measured against a local server that answers like the
// platforms. Compiled into the bench's app only, never into the installed one. Keeps nothing per
// request, so it adds no memory of its own over a long run.
class LoopbackTransport : public HTTPTransport {
public:
    explicit LoopbackTransport(int port);
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;

private:
    CurlTransport m_curl;
    std::string m_origin;
};

} // namespace skyvane
