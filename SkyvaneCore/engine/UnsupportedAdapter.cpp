/*
 * Builds every answer locally instead of asking the platform: each creator gets an unsupported
 * observation with a profile link and a note. Returning normally makes the engine count a success,
 * so no back-off builds up.
 */
#include "SkyvaneCore/engine/UnsupportedAdapter.h"

namespace skyvane {

UnsupportedAdapter::UnsupportedAdapter(Platform platform, double interval)
    : m_platform(platform), m_interval(interval) {}

ObservationMap UnsupportedAdapter::fetch(const std::vector<Creator>& creators, TimePoint now,
                                         std::stop_token) const {
    ObservationMap result;
    for (const auto& creator : creators) {
        Observation o = Observation::make(LiveState::unsupported, now, 180);
        o.streamURL = creator.profileURL();
        o.message = std::string(supportNote(m_platform));
        result[creator.id] = o;
    }
    return result;
}

} // namespace skyvane
