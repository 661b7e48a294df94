#pragma once

#include "SkyvaneCore/model/Creator.h"

#include <map>
#include <string>
#include <vector>

namespace skyvane {

// What tracking.json holds: the watchlist and, per creator (upper-case UUID text), the last live session
// seen.
struct SavedTracking {
    std::vector<Creator> creators;
    std::map<std::string, std::string, std::less<>> notifiedSessions; // looked up by string_view

    bool operator==(const SavedTracking&) const = default;
};

} // namespace skyvane
