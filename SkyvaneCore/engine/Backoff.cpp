/*
 * The wait doubles with each failure in a row: interval 60 gives 120, 240, 480, 960, then 1800.
 */
#include "SkyvaneCore/engine/Backoff.h"

#include <algorithm>
#include <cmath>

namespace skyvane {

double backoffSeconds(double interval, int failuresBefore) {
    const int exponent = std::min(std::max(failuresBefore, 0) + 1, 5);
    return std::min(interval * std::pow(2.0, exponent), 1800.0);
}

} // namespace skyvane
