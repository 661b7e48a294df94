/*
 * Looks the entry up afresh on each launch, so one installed meanwhile is found without a restart.
 */
#include "SkyvaneDeck/AppLauncher.h"

#include "SkyvaneShared/Xdg/DesktopEntry.h"

namespace skyvane {

std::optional<QString> AppLauncher::findEntry() {
    return findDesktopEntry({QLatin1String(kDesktopEntry)});
}

bool AppLauncher::launch() {
    const auto entry = findEntry();
    return entry && launchDesktopEntry(*entry, WithoutGio::runExecLine);
}

} // namespace skyvane
