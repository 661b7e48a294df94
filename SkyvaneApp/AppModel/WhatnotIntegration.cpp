/*
 * Chooses an adapter afresh inside each fetch and hands it the creators, the time and the stop
 * token. The overload without a callback forwards to the other with one that does nothing, so the
 * choice is made in one place. The vault is asked first, so a stored item wins whatever the
 * live-show setting says.
 */
#include "SkyvaneApp/AppModel/WhatnotIntegration.h"

#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneCore/adapters/whatnot/WhatnotBrowserAdapter.h"
#include "SkyvaneCore/adapters/whatnot/WhatnotSellerAdapter.h"
#include "SkyvaneCore/engine/UnsupportedAdapter.h"

#include <QSettings>

namespace skyvane {

namespace {

constexpr const char* kVaultService = "com.mossgateapplications.skyvane";
constexpr const char* kAccount = "whatnot";

} // namespace

bool WhatnotIntegration::standardWhatnotExperiment() {
    const QSettings defaults(QStringLiteral("Mossgate Applications"), QStringLiteral("Skyvane"));
    return defaults.value(QStringLiteral("whatnotExperiment"), false).toBool();
}

WhatnotIntegration::WhatnotIntegration(Platform platform, double interval, Services services)
    : m_platform(platform), m_interval(interval), m_services(std::move(services)) {}

ObservationMap WhatnotIntegration::fetch(const std::vector<Creator>& creators, TimePoint now,
                                         std::stop_token stop) const {
    return fetch(
        creators, now, [](const Uuid&, const Observation&) {}, std::move(stop));
}

ObservationMap WhatnotIntegration::fetch(const std::vector<Creator>& creators, TimePoint now,
                                         const ResultCallback& onResult, std::stop_token stop) const {
    const KeychainVault vault(kVaultService, m_services.secrets);
    if (vault.read(kAccount)) { // any item, even an empty one; a store failure fails the check
        // The lambda holds its own copy of the vault and reads the item when it is called, not
        // here. An item removed since the check above therefore makes it throw notConnected.
        const WhatnotSellerAdapter seller(m_services.http, [vault] { return vault.string(kAccount); });
        return seller.fetch(creators, now, std::move(stop));
    }
    if (m_services.checkLiveShows()) {
        const WhatnotBrowserAdapter pages(m_services.readPage);
        // This is the only branch that passes onResult on; the other two deliver through the
        // returned map.
        return pages.fetch(creators, now, onResult, std::move(stop));
    }
    return UnsupportedAdapter(Platform::whatnot, 3600).fetch(creators, now, std::move(stop));
}

} // namespace skyvane
