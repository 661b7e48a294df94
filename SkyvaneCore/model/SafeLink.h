#pragma once

#include "SkyvaneCore/model/Platform.h"

#include <string_view>

namespace skyvane {

// The check every outside link passes before it is opened or kept as a stream link:
// exactly "https://", no user, password or port, host in the platform's own set.
// The accepted text is what gets opened, so it must be plain printable ASCII throughout.
// Thread-safe, no side effects.
struct SafeLink {
    static bool allows(std::string_view url, Platform platform);
};

} // namespace skyvane
