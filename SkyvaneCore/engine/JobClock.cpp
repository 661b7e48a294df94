/*
 * Implements JobClock on the steady clock, so changes to the system time do not move job
 * deadlines.
 */
#include "SkyvaneCore/engine/JobClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace skyvane {

namespace {

class SteadyJobClock : public JobClock {
public:
    double seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   double until) const override {
        const double wait = until - seconds();
        // Written as a negation so that a NaN deadline returns too.
        if (!(wait > 0))
            return;
        // Capped, so that an absurd deadline cannot overflow the clock's duration.
        const double capped = std::isfinite(wait) ? std::min(wait, 86400.0) : 86400.0;
        // No predicate, so it can wake early, as the interface allows.
        changed.wait_for(lock, std::chrono::duration<double>(capped));
    }
};

} // namespace

std::shared_ptr<const JobClock> steadyJobClock() {
    // Built on first use and shared by all callers.
    static const auto clock = std::make_shared<const SteadyJobClock>();
    return clock;
}

} // namespace skyvane
