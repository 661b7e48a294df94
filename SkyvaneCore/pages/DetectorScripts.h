#pragma once

#include <string_view>

namespace skyvane {

// The detector script embedded at build time under its resource name
// ("Detectors/whatnot-profile.js", "Detectors/tiktok-live.js"); empty when there is none.
// Thread-safe: the texts are constants.
std::string_view detectorScript(std::string_view name);

} // namespace skyvane
