/*
 * Converts a LiveState to its stored text and display label, and stored text back to a state, all
 * from one table.
 */
#include "SkyvaneCore/model/LiveState.h"

#include <array>

namespace skyvane {

namespace {

struct StateInfo {
    LiveState state;
    std::string_view raw;
    std::string_view label;
};

// Rows must keep the enum's order, because rawValue and label index by enum value: unknown is 2
// and reads the third row.
constexpr std::array<StateInfo, 6> kStates = {{
    {LiveState::live, "live", "LIVE"},
    {LiveState::offline, "offline", "Offline"},
    {LiveState::unknown, "unknown", "Checking status"},
    {LiveState::notConnected, "notConnected", "Connect account"},
    {LiveState::unsupported, "unsupported", "Profile only"},
    {LiveState::error, "error", "Status unavailable"},
}};

} // namespace

std::string_view rawValue(LiveState s) {
    return kStates[static_cast<size_t>(s)].raw;
}
std::string_view label(LiveState s) {
    return kStates[static_cast<size_t>(s)].label;
}

std::optional<LiveState> liveStateFromRawValue(std::string_view raw) {
    // The match is exact, so "Live" finds nothing.
    for (const auto& s : kStates)
        if (s.raw == raw)
            return s.state;
    return std::nullopt;
}

} // namespace skyvane
