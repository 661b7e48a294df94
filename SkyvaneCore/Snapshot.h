#pragma once

#include "CreatorSnapshot.h"

#include <vector>

namespace skyvane {

// The published status of the whole watchlist, in watchlist order.
struct Snapshot {
    int schemaVersion = 1;
    TimePoint generatedAt{};
    std::vector<CreatorSnapshot> creators;

    bool operator==(const Snapshot&) const = default;
};

} // namespace skyvane
