#pragma once

namespace skyvane {

// Seconds on a monotonic clock that keeps counting while the computer sleeps. Thread-safe.
double bootClockSeconds();

} // namespace skyvane
