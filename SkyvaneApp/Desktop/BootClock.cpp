#include "SkyvaneApp/Desktop/BootClock.h"

#include <time.h>

namespace skyvane {

double bootClockSeconds() {
#if defined(CLOCK_BOOTTIME)
    constexpr clockid_t kClock = CLOCK_BOOTTIME; // Linux: CLOCK_MONOTONIC stops while suspended
#else
    constexpr clockid_t kClock = CLOCK_MONOTONIC; // macOS: counts through sleep
#endif
    timespec ts{};
    clock_gettime(kClock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace skyvane
