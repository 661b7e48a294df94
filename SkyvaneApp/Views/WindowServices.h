#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Views/StreamDeckHost.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace skyvane {

// What the welcome and settings windows need besides the model.
struct WindowServices {
    std::shared_ptr<UrlOpener> opener;          // opens links and the installer package
    std::shared_ptr<StreamDeckHost> streamDeck; // the installed Stream Deck host, if any
    QString pluginPackage;                      // path of Skyvane.streamDeckPlugin
    bool developerTools = false;                // "--developer-tools" was given
    std::function<void()> quit;                 // ends the application

    // The real ones for this process: the desktop's host, the package installed beside the
    // executable (../share/skyvane/), the process arguments and QCoreApplication::quit.
    static WindowServices forProcess(std::shared_ptr<UrlOpener> opener);
    static bool developerToolsRequested(const QStringList& arguments);
};

} // namespace skyvane
