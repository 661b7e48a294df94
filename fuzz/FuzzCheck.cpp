/*
 * Writes the broken property to stderr, then aborts the fuzz process.
 */
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace skyvane::fuzz {

void fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

} // namespace skyvane::fuzz
