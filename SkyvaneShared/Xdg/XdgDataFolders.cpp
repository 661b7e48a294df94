/*
 * Builds the folder list from the environment afresh on each call, with the user's folder first so
 * that its entries win in findDesktopEntry.
 */
#include "SkyvaneShared/Xdg/XdgDataFolders.h"

#include <QDir>

namespace skyvane {

QStringList xdgDataFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as empty and so takes this fallback too.
    if (!home.startsWith(QLatin1Char('/')))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders{home};
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            folders << dir;
    return folders;
}

} // namespace skyvane
