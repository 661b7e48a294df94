#include "SkyvaneCore/http/CurlTransport.h"
#include "SkyvaneDeck/DeckCommandLine.h"
#include "SkyvaneDeck/DeckController.h"
#include "SkyvaneDeck/StateFileReader.h"

#include <QGuiApplication>
#include <csignal>
#include <iostream>

// The companion never needs a display and always exits 0 (the Stream Deck host restarts it).
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const skyvane::DeckCommandLine commandLine{std::vector<std::string>(argv, argv + argc)};
    // Qt sees only the platform choice: "-platform" outranks an inherited QT_QPA_PLATFORM, and the
    // environment stays untouched for the application that "openApp" starts.
    char platformFlag[] = "-platform";
    char platformName[] = "offscreen";
    char* qtArgv[] = {argv[0], platformFlag, platformName, nullptr};
    int qtArgc = 3;
    QGuiApplication app(qtArgc, qtArgv);

    const auto assets = commandLine.assetsFolder();
    if (const auto preview = commandLine.value("--render-preview")) {
        skyvane::renderPreview(assets, commandLine.value("--state"), *preview);
        return 0;
    }
    const auto port = skyvane::parsePort(commandLine.value("-port").value_or(""));
    const auto uuid = commandLine.value("-pluginUUID");
    const auto registerEvent = commandLine.value("-registerEvent");
    if (!port || !uuid || !registerEvent) {
        std::cout << "Launch this companion through Stream Deck." << std::endl;
        return 0;
    }
    skyvane::DeckController controller({*port, *uuid, *registerEvent, assets,
                                        skyvane::StateFileReader::defaultPath(), skyvane::connectTimeoutMs()},
                                       std::make_shared<skyvane::CurlTransport>(), skyvane::systemNow);
    QObject::connect(&controller, &skyvane::DeckController::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    controller.run();
    app.exec();
    return 0;
}
