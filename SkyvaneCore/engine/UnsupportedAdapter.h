#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"

namespace skyvane {

// The adapter of platforms without live checks: every creator is "Profile only", linking to the profile.
class UnsupportedAdapter : public PlatformAdapter {
public:
    explicit UnsupportedAdapter(Platform platform, double interval = 3600);
    Platform platform() const override { return m_platform; }
    double interval() const override { return m_interval; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

private:
    Platform m_platform;
    double m_interval;
};

} // namespace skyvane
