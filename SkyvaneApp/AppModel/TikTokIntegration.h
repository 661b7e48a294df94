#pragma once

#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <string>
#include <vector>

namespace skyvane {

// The engine's one TikTok adapter: the public live pages when the process was started with both
// "--developer-tools" and "--tiktok-experiment", else profile shortcuts. Passes each check on and
// returns that adapter's result unchanged. Keeps nothing between checks; fetch may run on any thread.
class TikTokIntegration : public PlatformAdapter {
public:
    // `arguments`: the process's command line.
    TikTokIntegration(Platform platform, double interval, PageReader readPage,
                      std::vector<std::string> arguments);

    Platform platform() const override { return m_platform; }
    double interval() const override { return m_interval; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

private:
    bool pageChecksEnabled() const;

    Platform m_platform;
    double m_interval;
    PageReader m_readPage;
    std::vector<std::string> m_arguments;
};

} // namespace skyvane
