#pragma once

#include <functional>

namespace skyvane {

// A repeating timer for the tray pulse. GUI thread only; `fire` runs there, never inside start().
class PulseTimer {
public:
    virtual ~PulseTimer() = default;
    // Replaces any running timer with one that fires every `seconds`.
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

} // namespace skyvane
