// The Whatnot detector's answer, which page content shapes. A decoded record reads back the same;
// a live result links only to one of the page's live shows, on Whatnot.
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/WhatnotPageEvidence.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WhatnotPageEvidence evidence;
    try {
        evidence = WhatnotPageEvidence::decode({reinterpret_cast<const char*>(data), size});
    } catch (const DecodeError&) {
        return 0;
    }
    // Runs before the evidence is judged, so records that observation later refuses with
    // AdapterError are covered as well.
    fuzz::check(WhatnotPageEvidence::decode(evidence.encode()) == evidence,
                "evidence does not read back the same: " + evidence.encode());

    // The adapter is not involved here; one fixed creator is enough because the fuzz input varies
    // the evidence.
    const Creator creator = fuzz::creatorsOf(Platform::whatnot, {"cardbarn"}).front();
    Observation o;
    try {
        o = evidence.observation(creator, fuzz::fuzzNow());
    } catch (const AdapterError&) {
        return 0;
    }
    fuzz::checkObservation(o, Platform::whatnot);
    if (o.state == LiveState::live) {
        // The link must equal the URL of a show that itself passes isLiveShow; matching a listed
        // show that is not live is not enough. With no shows at all any_of is false, so a live
        // result fails.
        fuzz::check(std::any_of(evidence.liveShows.begin(), evidence.liveShows.end(),
                                [&](const auto& show) {
                                    return show.url == o.streamURL && WhatnotPageEvidence::isLiveShow(show);
                                }),
                    "live without a live show of the page");
        fuzz::check(o.sessionID.has_value(), "live without a session");
    } else {
        // Offline is a failure here, as is a session ID on an unknown result.
        fuzz::check(o.state == LiveState::unknown && !o.sessionID,
                    "a page result other than live or unknown");
    }
    fuzz::checkRoundTrip(Snapshot{1, fuzz::fuzzNow(), {{creator, o}}});
    return 0;
}
