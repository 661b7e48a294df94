#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/model/SavedTracking.h"
#include "SkyvaneCore/model/Snapshot.h"

#include <string>
#include <vector>

namespace skyvane::fuzz {

// The pass time the adapter targets use: a whole second, so state.json keeps it exactly.
TimePoint fuzzNow();

// Creators of one platform with these handles and fixed IDs, in order.
std::vector<Creator> creatorsOf(Platform platform, const std::vector<std::string>& handles);

// Encoding and decoding again gives the same value and the same text.
void checkRoundTrip(const SavedTracking& tracking);
void checkRoundTrip(const Snapshot& snapshot);

// Every profile link the app could open for these creators passes SafeLink for its platform.
void checkProfileLinks(const std::vector<Creator>& creators);

// One observation's own rules: a stream link passes SafeLink for the platform, a check never
// expires before it was made.
void checkObservation(const Observation& observation, Platform platform);

// Runs the fetch against `creators` and checks the outcome: a reply may fail the check only with
// AdapterError; results are only for creators asked about; each observation keeps its own rules
// and survives state.json unchanged.
void checkFetch(const PlatformAdapter& adapter, const std::vector<Creator>& creators);

} // namespace skyvane::fuzz
