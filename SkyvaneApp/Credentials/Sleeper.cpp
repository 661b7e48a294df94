#include "SkyvaneApp/Credentials/Sleeper.h"

#include "SkyvaneApp/Credentials/CancelledError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace skyvane {

namespace {
// Far beyond any wait of the system, and short enough not to overflow the clock.
constexpr double kLongestSeconds = 1e7;
} // namespace

void SteadySleeper::sleep(double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::clamp(seconds, 0.0, kLongestSeconds)));
    // Nothing else notifies: only the stop token or the time ends the wait.
    wake.wait_until(lock, stop, until, [] { return false; });
    if (stop.stop_requested())
        throw CancelledError();
}

} // namespace skyvane
