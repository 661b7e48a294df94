#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"

#include <functional>

namespace skyvane {

// An adapter that reports each creator's result as soon as it is known. The callback may be called
// from any thread, blocks until the engine has taken the result, and may be called for only some
// creators; the returned map must still hold every final result.
class ProgressivePlatformAdapter : public PlatformAdapter {
public:
    using ResultCallback = std::function<void(const Uuid&, const Observation&)>;
    using PlatformAdapter::fetch;
    virtual ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                                 const ResultCallback& onResult, std::stop_token stop) const = 0;
};

} // namespace skyvane
