#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/Observation.h"
#include "SkyvaneCore/model/Platform.h"

#include <stop_token>
#include <unordered_map>
#include <vector>

namespace skyvane {

using ObservationMap = std::unordered_map<Uuid, Observation>;

// One way of checking a platform. Holds no state between calls; fetch may run on any thread.
// fetch gets the platform's creators in watchlist order (never empty) and the pass's time.
// Returning means success for the whole platform; throwing fails the whole platform
// (AdapterError gives its text; anything else reads as unreachable). A stop request asks the
// fetch to end early; it then throws TransportError.
class PlatformAdapter {
public:
    virtual ~PlatformAdapter() = default;
    virtual Platform platform() const = 0;
    virtual double interval() const = 0;
    // A quota-bound platform is never checked ahead of its interval, even by a forced pass.
    virtual bool quotaBound() const { return false; }
    virtual ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                                 std::stop_token stop) const = 0;
};

} // namespace skyvane
