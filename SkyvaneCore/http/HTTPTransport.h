#pragma once

#include "SkyvaneCore/http/HTTPReply.h"
#include "SkyvaneCore/http/HTTPRequest.h"

#include <stop_token>

namespace skyvane {

// Sends one request and blocks until its reply. Implementations are usable from any thread at once.
// Throws TransportError when no reply arrives (stop requested included), AdapterError for a reply it refuses.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const = 0;
};

} // namespace skyvane
