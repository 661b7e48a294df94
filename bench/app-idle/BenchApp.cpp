// The tray app exactly as its entry builds it (launch delegate, shared model, tray item, popover),
// except that every request goes to a local server: the bench measures real checks with it.
//
//   app-idle-app --store-credentials FILE   stores FILE's {"account": "secret"} items in the
//                                           session's Secret Service, as the app keeps them, and ends
//   app-idle-app [app arguments]            the app, its requests sent to 127.0.0.1 at the port in
//                                           SKYVANE_BENCH_LOOPBACK_PORT
#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Desktop/LibsecretStore.h"
#include "SkyvaneApp/Shell/DisplayConnection.h"
#include "SkyvaneApp/Shell/LaunchDelegate.h"
#include "SkyvaneApp/Shell/ProcessHeap.h"
#include "bench/app-idle/LoopbackTransport.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int storeCredentials(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "app-idle-app: cannot read %s\n", path);
        return 2;
    }
    const QJsonObject items = QJsonDocument::fromJson(file.readAll()).object();
    const skyvane::KeychainVault vault(skyvane::AppModel::kVaultService,
                                       std::make_shared<skyvane::LibsecretStore>());
    try {
        for (auto it = items.begin(); it != items.end(); ++it)
            vault.write(it.value().toString().toStdString(), it.key().toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app-idle-app: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--store-credentials") == 0)
        return storeCredentials(argv[2]);
    const char* port = std::getenv("SKYVANE_BENCH_LOOPBACK_PORT");
    if (!port || std::atoi(port) <= 0) {
        std::fputs("app-idle-app: SKYVANE_BENCH_LOOPBACK_PORT names no port\n", stderr);
        return 2;
    }

    // As the app's entry does.
    skyvane::tuneProcessHeap();
    skyvane::prepareDisplayConnection();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Mossgate Applications"));
    QApplication::setDesktopFileName(QStringLiteral("com.mossgateapplications.skyvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    skyvane::LaunchDelegate delegate(QApplication::arguments());
    QTimer::singleShot(0, &delegate, [&delegate, port = std::atoi(port)] {
        // Built here, on the event loop as the entry's first use builds it; the delegate takes this one.
        skyvane::AppModel::shared(std::make_shared<skyvane::LoopbackTransport>(port));
        delegate.applicationDidFinishLaunching();
    });
    return QApplication::exec();
}
