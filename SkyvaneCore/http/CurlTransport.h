#pragma once

#include "SkyvaneCore/http/HTTPTransport.h"

namespace skyvane {

// The system's transport: libcurl, one easy handle per thread that keeps its connections open
// between requests; peer and host verification on, redirects followed (never from https to http),
// the request's timeout for the whole transfer, the body capped at the request's maxBodyBytes.
// A stop request aborts the transfer within ~100 ms. Safe to call from several threads at once.
class CurlTransport : public HTTPTransport {
public:
    CurlTransport();
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;
};

} // namespace skyvane
