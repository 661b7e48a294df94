#pragma once

#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/HTTPReply.h"
#include "SkyvaneCore/http/HTTPRequest.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyvane {

struct QueryItem {
    std::string name;
    std::string value;
};

// Builders and checks every request of the system goes through. Stateless and reentrant.
namespace HTTP {

// GET with a 20-second timeout. A non-empty query replaces the URL's own query (names and values
// percent-encoded); an empty one keeps the URL as written. A header value holding CR, LF or NUL is
// refused with AdapterError::unauthorized, so a pasted credential cannot add headers.
HTTPRequest request(const std::string& url, const std::vector<QueryItem>& query = {},
                    const std::map<std::string, std::string>& headers = {});

// POST of application/x-www-form-urlencoded fields, sorted by name, unreserved characters kept.
HTTPRequest form(const std::string& url, const std::map<std::string, std::string>& fields);

// The body for 2xx; unauthorized for 401/403; rateLimited for 429; service(status) otherwise.
std::string checked(const HTTPReply& reply, TimePoint now);

// Reads a parsed body with T's from_json; any failure is AdapterError::invalidResponse.
template <class T> T read(const nlohmann::json& body) {
    try {
        return body.get<T>();
    } catch (const AdapterError&) {
        throw;
    } catch (const std::exception&) {
        throw AdapterError::invalidResponse();
    }
}

// Parses the body and reads it with T's from_json; any failure is AdapterError::invalidResponse.
template <class T> T decode(std::string_view bytes) {
    nlohmann::json body;
    try {
        body = json::parse(bytes);
    } catch (const std::exception&) {
        throw AdapterError::invalidResponse();
    }
    return read<T>(body);
}

} // namespace HTTP

// True when the value could end or add a header line.
bool hasHeaderBreak(std::string_view value);

} // namespace skyvane
