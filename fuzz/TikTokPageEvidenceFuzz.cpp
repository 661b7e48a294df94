// The TikTok detector's answer, which page content shapes. A decoded record reads back the same;
// only a page of the creator's own live room with every marker counts as live.
#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/pages/TikTokPageEvidence.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzModel.h"

#include <cstddef>
#include <cstdint>

using namespace skyvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TikTokPageEvidence evidence;
    try {
        evidence = TikTokPageEvidence::decode({reinterpret_cast<const char*>(data), size});
    } catch (const DecodeError&) {
        return 0;
    }
    fuzz::check(TikTokPageEvidence::decode(evidence.encode()) == evidence,
                "evidence does not read back the same: " + evidence.encode());

    const Creator creator = fuzz::creatorsOf(Platform::tiktok, {"kim"}).front();
    Observation o;
    try {
        o = evidence.observation(creator, fuzz::fuzzNow());
    } catch (const AdapterError&) {
        return 0;
    }
    fuzz::checkObservation(o, Platform::tiktok);
    fuzz::check(o.state != LiveState::live || (evidence.liveMarkers() && !evidence.challenge),
                "live without every live marker");
    fuzz::check(o.state == LiveState::live || o.state == LiveState::unknown,
                "a page result other than live or unknown");
    fuzz::checkRoundTrip(Snapshot{1, fuzz::fuzzNow(), {{creator, o}}});
    return 0;
}
