#pragma once

#include <string>

namespace skyvane::fuzz {

// A broken property: prints what broke and aborts, which libFuzzer reports with the input that did it.
[[noreturn]] void fail(const std::string& what);

inline void check(bool ok, const std::string& what) {
    if (!ok)
        fail(what);
}

} // namespace skyvane::fuzz
