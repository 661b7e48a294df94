#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <memory>
#include <vector>

namespace skyvane {

// The published status of the whole watchlist, in watchlist order.
struct Snapshot {
    int schemaVersion = 1;
    TimePoint generatedAt{};
    std::vector<CreatorSnapshot> creators;

    bool operator==(const Snapshot&) const = default;
};

// One snapshot shared by the engine and its readers instead of copied; never changed once shared.
using SharedSnapshot = std::shared_ptr<const Snapshot>;

} // namespace skyvane
