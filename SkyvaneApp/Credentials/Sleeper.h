#pragma once

#include <stop_token>

namespace skyvane {

// Waits between polls. sleep() returns after the given seconds, or throws CancelledError as soon
// as the stop token is triggered (also when it already was). Usable from any thread.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(double seconds, std::stop_token stop) = 0;
};

// The real sleeper, on the monotonic clock.
class SteadySleeper : public Sleeper {
public:
    void sleep(double seconds, std::stop_token stop) override;
};

} // namespace skyvane
