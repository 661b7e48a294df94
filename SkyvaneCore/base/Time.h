#pragma once

#include <chrono>
#include <functional>

namespace skyvane {

// Absolute moments; intervals are double seconds throughout the system.
using TimePoint = std::chrono::system_clock::time_point;

// The injectable source of "now"; production code passes systemNow.
using NowFunction = std::function<TimePoint()>;

inline TimePoint systemNow() {
    return std::chrono::system_clock::now();
}

inline TimePoint addSeconds(TimePoint t, double seconds) {
    return t + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

inline double secondsBetween(TimePoint from, TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

inline TimePoint fromEpochSeconds(double seconds) {
    return addSeconds(TimePoint{}, seconds);
}

} // namespace skyvane
