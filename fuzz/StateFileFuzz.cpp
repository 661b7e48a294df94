// state.json as the companion and the app read it.
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "fuzz/FuzzModel.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Snapshot snapshot;
    try {
        // Only DecodeError counts as a refusal; any other exception leaves the target and is
        // reported as a crash.
        snapshot = decodeSnapshot({reinterpret_cast<const char*>(data), size});
    } catch (const DecodeError&) {
        return 0;
    }
    fuzz::checkRoundTrip(snapshot);
    // checkProfileLinks takes bare creators, so they are copied out of their entries first.
    std::vector<Creator> creators;
    for (const auto& entry : snapshot.creators)
        creators.push_back(entry.creator);
    fuzz::checkProfileLinks(creators);
    return 0;
}
