#include "LaunchDelegate.h"

#include "AppAssets.h"
#include "AppModel.h"
#include "LaunchPlan.h"
#include "StatusBarController.h"
#include "StatusSelfTest.h"
#include "AppWindows.h"
#include "Platform/ProcessUrlOpener.h"

#include <QApplication>
#include <QSettings>
#include <QSystemTrayIcon>
#include <cstdio>

namespace skyvane {

namespace {

void warnWithoutTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fputs("Skyvane: no system tray (StatusNotifierItem host) is available, so the status icon "
                   "cannot be shown. Skyvane keeps running.\n",
                   stderr);
}

} // namespace

LaunchDelegate::LaunchDelegate(QStringList arguments) : m_arguments(std::move(arguments)) {}

LaunchDelegate::~LaunchDelegate() = default;

void LaunchDelegate::applicationDidFinishLaunching() {
    // Each size a desktop shows, drawn for it, so none is scaled.
    QApplication::setWindowIcon(AppAssets::applicationIcon());
    const bool hasOpened = QSettings("Mossgate Applications", "Skyvane").value("hasOpenedSkyvane", false).toBool();
    const LaunchPlan plan = LaunchPlan::from(m_arguments, hasOpened);
    if (plan.selfTest) {
        m_statusController = std::make_unique<StatusBarController>(nullptr);
        warnWithoutTray();
        QMetaObject::invokeMethod(this, [this] { runSelfTest(); }, Qt::QueuedConnection);
        return;
    }
    AppModel& model = AppModel::shared();
    auto opener = std::make_shared<ProcessUrlOpener>();
    model.setWindowPresenter(std::make_unique<AppWindows>(model, WindowServices::forProcess(opener)));
    StatusBarController::Options options;
    options.opener = opener;
    m_statusController = std::make_unique<StatusBarController>(&model, std::move(options));
    warnWithoutTray();
    if (plan.window == LaunchPlan::Window::welcome)
        model.showWelcome();
    else if (plan.window == LaunchPlan::Window::settings)
        model.showSettings();
}

void LaunchDelegate::runSelfTest() {
    m_selfTest = std::make_unique<StatusSelfTest>(*m_statusController, StatusSelfTest::eventLoopWait(this));
    m_selfTest->run([](const QJsonObject& report) {
        const QByteArray text = StatusSelfTest::reportText(report);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace skyvane
