#pragma once

#include "SkyvaneCore/model/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace skyvane {

// What a refresh pass, and each progressive result, hands back to the model.
struct RefreshResult {
    Snapshot snapshot;
    std::vector<CreatorSnapshot> wentLive; // one notification each, in this order
    std::optional<std::string> storageError;
};

} // namespace skyvane
