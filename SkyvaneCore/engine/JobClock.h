#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace skyvane {

// The monotonic clock that the engine's job deadlines run on; tests substitute virtual time.
// Thread-safe.
class JobClock {
public:
    virtual ~JobClock() = default;
    // Seconds from an arbitrary start.
    virtual double seconds() const = 0;
    // Waits on `changed`, whose mutex `lock` holds, until it is notified or seconds() has reached
    // `until`. May return early; callers test their condition again.
    virtual void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           double until) const = 0;
};

// The steady clock of the process.
std::shared_ptr<const JobClock> steadyJobClock();

} // namespace skyvane
