// Twitch's sign-in replies: device code, token grant, validation and polling error. Each reader
// either refuses the body with DecodeError or returns exactly what its keys hold.
#include "SkyvaneApp/Credentials/TwitchOAuthReplies.h"
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

namespace {

// Turns a refusal into nullopt so that one body can be offered to every reader in turn. Exceptions
// other than DecodeError pass through and end the run as a crash.
template <class T> std::optional<T> read(const nlohmann::json& j) {
    try {
        return j.get<T>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The member as the reader should see it: absent when missing or null.
std::optional<nlohmann::json> member(const nlohmann::json& j, const char* key) {
    // On JSON that is not an object, find returns end(), so an array or a bare number counts as
    // having no members.
    auto found = j.find(key);
    if (found == j.end() || found->is_null())
        return std::nullopt;
    return *found;
}

// Compares as JSON, so the type counts: the string "5" does not match the number 5. A missing or
// null key never matches, which means a default filled in by a reader would fail the check.
template <class V> bool holds(const nlohmann::json& j, const char* key, const V& value) {
    const auto m = member(j, key);
    return m && *m == nlohmann::json(value);
}

// Chosen over the overload above for optional fields: an empty one matches only a missing or null
// key, a filled one must equal the member.
template <class V> bool holds(const nlohmann::json& j, const char* key, const std::optional<V>& value) {
    return value ? holds(j, key, *value) : !member(j, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json j;
    try {
        j = json::parse({reinterpret_cast<const char*>(data), size});
    } catch (const DecodeError&) {
        return 0;
    }
    // The readers are independent, so a body with the keys of several replies is checked against
    // each reader that accepts it.
    if (const auto code = read<DeviceCode>(j))
        fuzz::check(holds(j, "device_code", code->device_code) && holds(j, "user_code", code->user_code) &&
                        holds(j, "verification_uri", code->verification_uri) &&
                        holds(j, "interval", code->interval) && holds(j, "expires_in", code->expires_in),
                    "device code differs from the reply: " + j.dump());
    if (const auto token = read<TwitchToken>(j))
        fuzz::check(holds(j, "access_token", token->access_token) &&
                        holds(j, "refresh_token", token->refresh_token),
                    "token differs from the reply: " + j.dump());
    if (const auto validation = read<TwitchValidation>(j))
        fuzz::check(holds(j, "client_id", validation->client_id) &&
                        holds(j, "expires_in", validation->expires_in),
                    "validation differs from the reply: " + j.dump());
    if (const auto error = read<TwitchOAuthError>(j))
        fuzz::check(holds(j, "message", error->message) && holds(j, "error", error->error),
                    "polling error differs from the reply: " + j.dump());
    return 0;
}
