#pragma once

namespace skyvane {

// Seconds until the next check after a failure, given the failures in a row before it:
// min(interval × 2^min(failuresBefore + 1, 5), 1800).
double backoffSeconds(double interval, int failuresBefore);

} // namespace skyvane
