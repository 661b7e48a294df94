/*
 * Reads typed members out of parsed JSON. Every keyed reader goes through optionalMember, which
 * turns a missing key and null into nullptr; the optional readers pass that on as nullopt, while
 * the required ones use member, which throws instead. A value of the wrong type throws in both
 * kinds, so nullopt never hides a malformed value.
 */
#include "SkyvaneCore/base/JsonRead.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/base/Url.h"

#include <cmath>

namespace skyvane::json {

namespace {

// Being noreturn lets callers use the value right after the check, and lets integerValue end
// without a return.
[[noreturn]] void fail(std::string_view key, std::string_view problem) {
    throw DecodeError("The value of “" + std::string(key) + "” " + std::string(problem) + ".");
}

} // namespace

const nlohmann::json& requireObject(const nlohmann::json& j, std::string_view context) {
    if (!j.is_object())
        fail(context, "is not an object");
    return j;
}

// The pointer leads into object and is valid only as long as that element is. A parent that is not
// an object throws even here, under the name of the key looked for.
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object())
        fail(key, "is not inside an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Returns a reference into object, so do not keep the result when passing a temporary.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = optionalMember(object, key);
    if (!value)
        fail(key, "is missing");
    return *value;
}

std::string requireString(const nlohmann::json& object, std::string_view key) {
    const auto& v = member(object, key);
    if (!v.is_string())
        fail(key, "is not a string");
    return v.get<std::string>();
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    const auto* v = optionalMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "is not a string");
    return v->get<std::string>();
}

bool requireBool(const nlohmann::json& object, std::string_view key) {
    const auto& v = member(object, key);
    if (!v.is_boolean())
        fail(key, "is not true or false");
    return v.get<bool>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key) {
    const auto* v = optionalMember(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, "is not true or false");
    return v->get<bool>();
}

static long long integerValue(const nlohmann::json& v, std::string_view key) {
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(INT64_MAX))
            fail(key, "is too large");
        return static_cast<long long>(u);
    }
    // Takes floats that are whole, so 2.0 and 1e3 pass as 2 and 1000 while 1.5 fails. The 9e15
    // limit lies just below 2^53, up to which a double holds every integer exactly.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return static_cast<long long>(d);
    }
    fail(key, "is not a whole number");
}

long long requireInteger(const nlohmann::json& object, std::string_view key) {
    return integerValue(member(object, key), key);
}

std::optional<long long> optionalInteger(const nlohmann::json& object, std::string_view key) {
    const auto* v = optionalMember(object, key);
    if (!v)
        return std::nullopt;
    return integerValue(*v, key);
}

const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key) {
    const auto& v = member(object, key);
    if (!v.is_array())
        fail(key, "is not an array");
    return v;
}

// A string that is present but not an absolute URL throws rather than counting as absent.
std::optional<std::string> optionalUrl(const nlohmann::json& object, std::string_view key) {
    auto text = optionalString(object, key);
    if (text && !isAbsoluteUrl(*text))
        fail(key, "is not a valid URL");
    return text;
}

// parseIsoDate sets the form, so "+02:00" in place of "Z" fails, and so does a date the clock
// cannot hold.
TimePoint requireDate(const nlohmann::json& object, std::string_view key) {
    const auto text = requireString(object, key);
    const auto date = parseIsoDate(text);
    if (!date)
        fail(key, "is not a date");
    return *date;
}

// Callers such as isQuotaRefusal catch only DecodeError, so no library exception may leave here.
nlohmann::json parse(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception&) {
        throw DecodeError("The data is not valid JSON.");
    }
}

std::string dump(const nlohmann::json& j, bool pretty) {
    // An indent of -1 means compact. With the replace handler, invalid UTF-8 in a string is
    // written as U+FFFD; the default handler would throw.
    const std::string text = j.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // "/" only occurs inside strings in JSON text.
    std::string out;
    // Leaves room for one slash in sixteen characters; more only cost a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // "a/b" is written as "a\/b", which a JSON parser reads back as "a/b".
        if (c == '/')
            out += "\\/";
        else
            out.push_back(c);
    }
    return out;
}

} // namespace skyvane::json
