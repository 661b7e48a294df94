#pragma once

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/Time.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Strict readers of JSON members: each checks the JSON type itself (nlohmann converts 1.7 and true
// to integers if asked) and throws DecodeError naming the key. "Optional" readers take a missing
// key and null as absent.
namespace skyvane::json {

const nlohmann::json& requireObject(const nlohmann::json& j, std::string_view context);
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
const nlohmann::json* optionalMember(const nlohmann::json& object, std::string_view key);

std::string requireString(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
bool requireBool(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key);
// A JSON number with no fraction that fits in int64 (1.5, true and "1" are refused).
long long requireInteger(const nlohmann::json& object, std::string_view key);
std::optional<long long> optionalInteger(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key);
// An absolute URL string.
std::optional<std::string> optionalUrl(const nlohmann::json& object, std::string_view key);
// A whole-second UTC ISO-8601 date string.
TimePoint requireDate(const nlohmann::json& object, std::string_view key);

// Parses bytes as one JSON document; invalid UTF-8, trailing data and truncation throw DecodeError.
nlohmann::json parse(std::string_view bytes);

// Compact or pretty (two-space) text; "/" written as "\/" as both files have it.
std::string dump(const nlohmann::json& j, bool pretty);

} // namespace skyvane::json
