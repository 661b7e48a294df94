#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/pages/PublicPage.h"

namespace skyvane {

// Checks TikTok creators by reading the live pages of the first three, one after another; every
// further creator is "Profile only". Never throws from fetch. Holds no mutable state.
class TikTokBrowserAdapter : public PlatformAdapter {
public:
    static constexpr std::size_t kReadLimit = 3;
    static constexpr double kInterval = 120;

    explicit TikTokBrowserAdapter(PageReader readPage, NowFunction now = systemNow);

    Platform platform() const override { return Platform::tiktok; }
    double interval() const override { return kInterval; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;

private:
    Observation observe(const Creator& creator, TimePoint passTime, std::stop_token stop) const;

    PageReader m_readPage;
    NowFunction m_now;
};

} // namespace skyvane
