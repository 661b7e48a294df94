/*
 * Registers a Qt application environment during static initialisation, before any test runs.
 */
#include "tests/support/QtApplicationEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new skyvane::test::QtApplicationEnvironment("SkyvanePopoverTests"));

} // namespace
