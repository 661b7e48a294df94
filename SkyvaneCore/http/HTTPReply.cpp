/*
 * Builds replies whose header names are lower-cased in ASCII, independent of locale, so that exact
 * map lookups such as "retry-after" match however the server wrote the name.
 */
#include "SkyvaneCore/http/HTTPReply.h"

namespace skyvane {

HTTPReply HTTPReply::make(std::string data, int status,
                          const std::vector<std::pair<std::string, std::string>>& headers) {
    HTTPReply reply;
    reply.data = std::move(data);
    reply.status = status;
    for (const auto& [name, value] : headers) {
        std::string key = name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        reply.headers[key] = value;
    }
    return reply;
}

} // namespace skyvane
