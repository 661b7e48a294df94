/*
 * Gathers the real services of the running process into one WindowServices value for the windows
 * to use.
 */
#include "SkyvaneApp/Views/WindowServices.h"

#include "SkyvaneApp/Views/DesktopStreamDeckHost.h"

#include <QCoreApplication>
#include <QDir>

namespace skyvane {

WindowServices WindowServices::forProcess(std::shared_ptr<UrlOpener> opener) {
    WindowServices services;
    services.opener = std::move(opener);
    services.streamDeck = std::make_shared<DesktopStreamDeckHost>();
    // Resolves the ".." in the text only and does not check that the package exists: /opt/app/bin
    // leads to /opt/app/share/skyvane/.
    services.pluginPackage = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/../share/skyvane/Skyvane.streamDeckPlugin"));
    services.developerTools = developerToolsRequested(QCoreApplication::arguments());
    services.quit = [] { QCoreApplication::quit(); };
    return services;
}

bool WindowServices::developerToolsRequested(const QStringList& arguments) {
    // Matches a whole argument exactly, so "--developer-tools=1" does not count.
    return arguments.contains(QStringLiteral("--developer-tools"));
}

} // namespace skyvane
