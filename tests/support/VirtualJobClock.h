#pragma once

#include "SkyvaneCore/engine/JobClock.h"

#include <atomic>
#include <chrono>

namespace skyvane::test {

// Job deadlines in virtual time: the clock moves only when the test (or a fake adapter) advances
// it; a waiting engine looks again every millisecond of real time.
class VirtualJobClock : public JobClock {
public:
    double seconds() const override { return m_now.load(); }
    void waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   double until) const override {
        if (seconds() < until)
            changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    void advance(double seconds) { m_now.fetch_add(seconds); }

private:
    std::atomic<double> m_now{0};
};

} // namespace skyvane::test
