#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace skyvane {

// One request as the adapters build it; sent by an HTTPTransport.
struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 20;                        // seconds, for the whole transfer
    std::size_t maxBodyBytes = 5 * 1024 * 1024; // a longer reply is refused while it arrives

    bool operator==(const HTTPRequest&) const = default;
};

} // namespace skyvane
