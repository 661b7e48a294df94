#pragma once

#include "SkyvaneCore/http/HTTPTransport.h"

namespace skyvane {

// The system's transport: one libcurl easy handle per request, peer and host verification on,
// redirects followed (never from https to http), the request's timeout for the whole transfer,
// the body capped at the request's maxBodyBytes. A stop request aborts the transfer within ~100 ms.
class CurlTransport : public HTTPTransport {
public:
    CurlTransport();
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;
};

} // namespace skyvane
