/*
 * Chooses for each check between reading public pages and the unsupported-platform adapter, judged
 * by the stored command line. The chosen adapter is built for that one fetch and discarded, so
 * nothing carries over to the next.
 */
#include "SkyvaneApp/AppModel/TikTokIntegration.h"

#include "SkyvaneCore/adapters/tiktok/TikTokBrowserAdapter.h"
#include "SkyvaneCore/engine/UnsupportedAdapter.h"

#include <algorithm>

namespace skyvane {

TikTokIntegration::TikTokIntegration(Platform platform, double interval, PageReader readPage,
                                     std::vector<std::string> arguments)
    : m_platform(platform), m_interval(interval), m_readPage(std::move(readPage)),
      m_arguments(std::move(arguments)) {}

bool TikTokIntegration::pageChecksEnabled() const {
    const auto given = [this](const char* flag) {
        return std::find(m_arguments.begin(), m_arguments.end(), flag) != m_arguments.end();
    };
    // Both flags are needed, in either order and as whole arguments; one alone leaves page checks
    // off.
    return given("--developer-tools") && given("--tiktok-experiment");
}

ObservationMap TikTokIntegration::fetch(const std::vector<Creator>& creators, TimePoint now,
                                        std::stop_token stop) const {
    if (pageChecksEnabled())
        return TikTokBrowserAdapter(m_readPage).fetch(creators, now, std::move(stop));
    return UnsupportedAdapter(Platform::tiktok, 3600).fetch(creators, now, std::move(stop));
}

} // namespace skyvane
