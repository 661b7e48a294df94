#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace skyvane {

// One HTTP response: body, status and headers with lower-case names.
struct HTTPReply {
    std::string data;
    int status = 0;
    std::map<std::string, std::string> headers;

    // Lower-cases every header name; of two names that differ only in case, the later one wins.
    static HTTPReply make(std::string data, int status,
                          const std::vector<std::pair<std::string, std::string>>& headers);
};

} // namespace skyvane
