// The tray application's entry: no main window; closing windows never quits it. No display name
// is set: Qt would append it to every window title.
#include "SkyvaneApp/Shell/DisplayConnection.h"
#include "SkyvaneApp/Shell/LaunchDelegate.h"
#include "SkyvaneApp/Shell/ProcessHeap.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    skyvane::tuneProcessHeap();
    skyvane::prepareDisplayConnection();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Mossgate Applications"));
    QApplication::setDesktopFileName(QStringLiteral("com.mossgateapplications.skyvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    skyvane::LaunchDelegate delegate(QApplication::arguments());
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}
