#pragma once

#include "SkyvaneApp/Desktop/SecretStore.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/http/HTTPTransport.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <functional>
#include <memory>

namespace skyvane {

// The engine's one Whatnot adapter. At every check it picks the way that applies now: the seller
// API while a "whatnot" item is stored in the vault, else the public profile pages while "Check
// for live shows" is on, else profile shortcuts; it passes the check on and returns that adapter's
// result or error unchanged. Keeps nothing between checks; fetch may run on any thread.
class WhatnotIntegration : public ProgressivePlatformAdapter {
public:
    // Reads the setting at every call; callable from any thread.
    using Setting = std::function<bool()>;

    struct Services {
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<const HTTPTransport> http;
        PageReader readPage;
        Setting checkLiveShows = standardWhatnotExperiment;
    };

    // The user-defaults Boolean "whatnotExperiment" (false when absent), read now.
    static bool standardWhatnotExperiment();

    WhatnotIntegration(Platform platform, double interval, Services services);

    Platform platform() const override { return m_platform; }
    double interval() const override { return m_interval; }

    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override;
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token stop) const override;

private:
    Platform m_platform;
    double m_interval;
    Services m_services;
};

} // namespace skyvane
