#include "DeckCommandLine.h"
#include "DeckController.h"
#include "StateFileReader.h"

#include "SkyvaneCore/CurlTransport.h"

#include <QGuiApplication>

#include <csignal>
#include <iostream>

// The companion never needs a display and always exits 0 (the Stream Deck host restarts it).
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Taken before Qt removes the options it knows from argv.
    const skyvane::DeckCommandLine commandLine{std::vector<std::string>(argv, argv + argc)};
    QGuiApplication app(argc, argv);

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
    skyvane::DeckController controller({*port, *uuid, *registerEvent, assets, skyvane::StateFileReader::defaultPath()},
                                       std::make_shared<skyvane::CurlTransport>(), skyvane::systemNow);
    QObject::connect(&controller, &skyvane::DeckController::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    controller.run();
    app.exec();
    return 0;
}
