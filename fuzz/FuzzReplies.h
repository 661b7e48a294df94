#pragma once

#include "SkyvaneCore/http/HTTPTransport.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane::fuzz {

// A transport that answers from the fuzz input: the input is split at NUL bytes into reply bodies
// (JSON never holds a raw NUL). A body may start with a head like "HTTP/1.1 429\r\nRetry-After: 5\r\n\r\n"
// to give its status and headers; otherwise the status is 200. Requests take the bodies in the order
// they arrive, or by `route`'s index; past the last body the last one is repeated.
class FuzzReplies : public HTTPTransport {
public:
    using Route = std::function<std::size_t(const HTTPRequest&)>;

    explicit FuzzReplies(std::string_view input, Route route = {});
    HTTPReply send(const HTTPRequest& request, std::stop_token stop = {}) const override;

private:
    std::vector<HTTPReply> m_replies;
    Route m_route;
    mutable std::atomic<std::size_t> m_next{0};
};

} // namespace skyvane::fuzz
