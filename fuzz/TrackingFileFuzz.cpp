// tracking.json as a hand edit or a damaged disk may leave it.
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "fuzz/FuzzModel.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SavedTracking tracking;
    try {
        tracking = decodeSavedTracking({reinterpret_cast<const char*>(data), size});
    } catch (const DecodeError&) {
        return 0;
    }
    fuzz::checkRoundTrip(tracking);
    fuzz::checkProfileLinks(tracking.creators);
    return 0;
}
