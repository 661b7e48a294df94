#pragma once

#include <optional>
#include <string_view>

namespace skyvane {

enum class LiveState { live, offline, unknown, notConnected, unsupported, error };

std::string_view rawValue(LiveState s);
std::optional<LiveState> liveStateFromRawValue(std::string_view raw);
// The short text rows and keys show ("LIVE", "Offline", ...).
std::string_view label(LiveState s);

} // namespace skyvane
