#pragma once

#include <functional>

namespace skyvane {

// One pending wake-up on the monotonic clock for the model's loop. Used on the GUI thread only;
// the callback runs there, later, never from inside schedule().
class LoopTimer {
public:
    virtual ~LoopTimer() = default;
    // Replaces any pending wake-up with one `seconds` from now.
    virtual void schedule(double seconds, std::function<void()> fire) = 0;
    // Drops the pending wake-up, if any.
    virtual void cancel() = 0;
};

} // namespace skyvane
