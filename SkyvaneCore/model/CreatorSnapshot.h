#pragma once

#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/Observation.h"

namespace skyvane {

// The published status of one creator; its row identity is creator.id.
struct CreatorSnapshot {
    Creator creator;
    Observation observation;

    bool operator==(const CreatorSnapshot&) const = default;
};

} // namespace skyvane
