#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/model/CreatorValidation.h"
#include "SkyvaneCore/pages/PublicPage.h"

namespace skyvane {

// Checks Whatnot creators by reading their public profile pages, at most three at a time,
// reporting each creator as soon as its page is read. Never throws from fetch: a failed read
// becomes that creator's error observation. Holds no mutable state.
class WhatnotBrowserAdapter : public ProgressivePlatformAdapter {
public:
    static constexpr int kReadsInFlight = 3;
    static constexpr double kInterval = 120;

    explicit WhatnotBrowserAdapter(PageReader readPage, NowFunction now = systemNow);

    Platform platform() const override { return Platform::whatnot; }
    double interval() const override { return kInterval; }

    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token stop) const override;

    // Reads the creator's profile page and judges it; throws what the read throws and
    // AdapterError::invalidResponse for undecodable output.
    CreatorValidation validate(const Creator& creator, std::stop_token stop = {}) const;

    // How long the results of a pass over `count` creators stay fresh: the interval plus the
    // pass's longest length and a margin, so results do not expire before the next pass
    // reaches them.
    static double lifetime(std::size_t count);

private:
    Observation observe(const Creator& creator, double lifetime, std::stop_token stop) const;

    PageReader m_readPage;
    NowFunction m_now;
};

} // namespace skyvane
