/*
 * Sets an expiry when a check result is made and works out how it reads later; effective() returns
 * a copy, so the stored result stays unchanged.
 */
#include "SkyvaneCore/model/Observation.h"

namespace skyvane {

Observation Observation::make(LiveState state, TimePoint checkedAt, double ttl) {
    Observation o;
    o.state = state;
    o.checkedAt = checkedAt;
    o.expiresAt = addSeconds(checkedAt, ttl);
    return o;
}

bool Observation::ages() const {
    return state == LiveState::live || state == LiveState::offline || noLiveShowDetected == true;
}

Observation Observation::effective(TimePoint at) const {
    // Exactly at expiresAt the result still holds.
    if (!ages() || at <= expiresAt)
        return *this;
    Observation aged = *this;
    aged.state = LiveState::unknown;
    // Left set, the flag would keep statusLabel() saying "No live show detected".
    aged.noLiveShowDetected.reset();
    aged.message = "Last check expired. Waiting for a fresh result.";
    return aged;
}

std::string Observation::statusLabel() const {
    if (noLiveShowDetected == true)
        return "No live show detected";
    return std::string(label(state));
}

} // namespace skyvane
