/*
 * Supplies the fuzz targets with fixed creators and a fixed time, and checks what their decoders
 * and adapters return. Adapter targets enter through checkFetch, which runs one fetch, checks each
 * observation and then sends the collected snapshot through the JSON round trip. Targets that
 * decode a record themselves call the smaller checks directly. A broken property ends in fail,
 * which does not return.
 */
#include "fuzz/FuzzModel.h"

#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/model/SafeLink.h"
#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <exception>

namespace skyvane::fuzz {

TimePoint fuzzNow() {
    return *parseIsoDate("2026-01-01T12:00:00Z");
}

std::vector<Creator> creatorsOf(Platform platform, const std::vector<std::string>& handles) {
    std::vector<Creator> out;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        char id[37];
        // A UUID is 36 characters and the buffer adds one for the NUL; the first creator gets
        // 00000000-0000-4000-8000-000000000001.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i + 1);
        out.push_back(
            {*Uuid::parse(id), platform, handles[i], "Creator " + std::to_string(i + 1), std::nullopt, true});
    }
    return out;
}

void checkRoundTrip(const SavedTracking& tracking) {
    const std::string text = encodeSavedTracking(tracking);
    const SavedTracking back = decodeSavedTracking(text);
    check(back == tracking, "tracking.json does not read back what was written: " + text);
    // Equal values could still print differently, so the text is compared too.
    check(encodeSavedTracking(back) == text, "tracking.json is not written the same way twice: " + text);
}

void checkRoundTrip(const Snapshot& snapshot) {
    const std::string text = encodeSnapshot(snapshot);
    const Snapshot back = decodeSnapshot(text);
    check(back == snapshot, "state.json does not read back what was written: " + text);
    check(encodeSnapshot(back) == text, "state.json is not written the same way twice: " + text);
}

void checkProfileLinks(const std::vector<Creator>& creators) {
    for (const auto& c : creators)
        check(SafeLink::allows(c.profileURL(), c.platform),
              "profile link refused by SafeLink: " + c.profileURL());
}

void checkObservation(const Observation& o, Platform platform) {
    if (o.streamURL)
        check(SafeLink::allows(*o.streamURL, platform), "stream link refused by SafeLink: " + *o.streamURL);
    // Equal times pass: an observation may expire the moment it was checked.
    check(o.expiresAt >= o.checkedAt, "observation expires before it was checked");
}

void checkFetch(const PlatformAdapter& adapter, const std::vector<Creator>& creators) {
    ObservationMap result;
    try {
        result = adapter.fetch(creators, fuzzNow(), {});
    } catch (const AdapterError&) {
        // A refused reply is a valid outcome and leaves no observations to check.
        return;
    } catch (const std::exception& e) {
        fail(std::string("a reply failed the check with something other than AdapterError: ") + e.what());
    }
    Snapshot snapshot{1, fuzzNow(), {}};
    for (const auto& creator : creators) {
        auto found = result.find(creator.id);
        // A creator without a result is accepted; the adapter need not answer for everyone.
        if (found == result.end())
            continue;
        checkObservation(found->second, adapter.platform());
        snapshot.creators.push_back({creator, found->second});
        // Each matched result is taken out, so whatever remains belongs to an ID that was not in
        // the list.
        result.erase(found);
    }
    check(result.empty(), "a result for a creator that was not asked about");
    checkRoundTrip(snapshot);
}

} // namespace skyvane::fuzz
