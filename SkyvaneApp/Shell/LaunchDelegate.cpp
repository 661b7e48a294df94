/*
 * Decides at startup whether this process stays, and wires up what it needs if it does. A
 * LaunchPlan is read first: the self-test branch builds a controller without a model and skips
 * both claims, while a normal launch must pass the session claim and then the data folder claim
 * before it asks for the shared model. Later launches arrive through SingleInstance's signal and
 * reach launchAgain(), which works on that same model and controller. Launches that end here do so
 * through QCoreApplication::exit(), which has an effect only while the event loop is running.
 */
#include "SkyvaneApp/Shell/LaunchDelegate.h"

#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/Desktop/DesktopReducedMotion.h"
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"
#include "SkyvaneApp/Shell/AppAssets.h"
#include "SkyvaneApp/Shell/LaunchPlan.h"
#include "SkyvaneApp/Shell/SingleInstance.h"
#include "SkyvaneApp/Shell/StatusBarController.h"
#include "SkyvaneApp/Shell/StatusSelfTest.h"
#include "SkyvaneApp/Views/AppWindows.h"
#include "SkyvaneCore/store/DataFolderLock.h"
#include "SkyvaneCore/store/TrackingStore.h"

#include <QApplication>
#include <QSettings>
#include <QSystemTrayIcon>
#include <cstdio>

namespace skyvane {

namespace {

// Only a warning: both kinds of launch call it once their controller exists, and carry on whatever
// it finds.
void warnWithoutTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fputs("Skyvane: no system tray (StatusNotifierItem host) is available, so the status icon "
                   "cannot be shown. Skyvane keeps running.\n",
                   stderr);
}

} // namespace

LaunchDelegate::LaunchDelegate(QStringList arguments) : m_arguments(std::move(arguments)) {}

// Defaulted here because the header only forward-declares the types its unique_ptr members hold.
// Members go in reverse order of declaration: the instance, the self-test, the controller, then
// the motion reader.
LaunchDelegate::~LaunchDelegate() = default;

void LaunchDelegate::applicationDidFinishLaunching() {
    // Each size a desktop shows, drawn for it, so none is scaled.
    QApplication::setWindowIcon(AppAssets::applicationIcon());
    // A missing key reads as false, so a launch with no stored settings counts as the first one
    // and gets the welcome window.
    const bool hasOpened =
        QSettings("Mossgate Applications", "Skyvane").value("hasOpenedSkyvane", false).toBool();
    const LaunchPlan plan = LaunchPlan::from(m_arguments, hasOpened);
    if (plan.selfTest) {
        m_statusController = std::make_unique<StatusBarController>(nullptr);
        warnWithoutTray();
        // Queued, so the self-test starts from the event loop after this method has returned.
        QMetaObject::invokeMethod(
            this, [this] { runSelfTest(); }, Qt::QueuedConnection);
        return;
    }
    // The order matters: the session claim comes first so that a second launch hands its arguments
    // over and ends with status 0. Were the folder tried first, that launch would fail on the
    // running copy's lock and end with status 1.
    if (!claimSession() || !claimDataFolder())
        return;
    AppModel& model = AppModel::shared();
    auto opener = std::make_shared<ProcessUrlOpener>();
    model.setWindowPresenter(std::make_unique<AppWindows>(model, WindowServices::forProcess(opener)));
    StatusBarController::Options options;
    options.opener = opener;
    m_reducedMotion = std::make_unique<DesktopReducedMotion>();
    // The raw pointer is good for as long as the controller can call this, since m_reducedMotion
    // is declared before m_statusController and so destroyed after it.
    options.systemReducedMotion = [motion = m_reducedMotion.get()] { return motion->reduced(); };
    m_statusController = std::make_unique<StatusBarController>(&model, std::move(options));
    connect(m_reducedMotion.get(), &DesktopReducedMotion::changed, m_statusController.get(),
            &StatusBarController::reducedMotionChanged);
    warnWithoutTray();
    if (plan.window == LaunchPlan::Window::welcome)
        model.showWelcome();
    else if (plan.window == LaunchPlan::Window::settings)
        model.showSettings();
}

// Returns true both for the owner of the name and for a process without a bus. Only the owner
// connects launchRequested; without a bus the data folder lock alone keeps two copies apart.
bool LaunchDelegate::claimSession() {
    m_instance = std::make_unique<SingleInstance>();
    QString error;
    switch (m_instance->claim(m_arguments, &error)) {
    case SingleInstance::Claim::first:
        connect(m_instance.get(), &SingleInstance::launchRequested, this, &LaunchDelegate::launchAgain);
        return true;
    case SingleInstance::Claim::noBus:
        return true;
    case SingleInstance::Claim::handedOver:
        QCoreApplication::exit(0);
        return false;
    case SingleInstance::Claim::noAnswer:
        std::fprintf(stderr,
                     "Skyvane is already running but did not answer (%s). Quit it and start Skyvane again.\n",
                     qPrintable(error));
        QCoreApplication::exit(1);
        return false;
    }
    return true;
}

// Without a bus two copies could both get this far; only one may own the data folder, or each
// would write its own watchlist over the other's. Held like the model: until the process ends, so
// no writer of the model's outlives it.
bool LaunchDelegate::claimDataFolder() {
    try {
        // The static pointer is never deleted, so static destruction at exit does not release the
        // lock. If the constructor throws, the static stays uninitialised and control passes to a
        // handler, then to the exit with status 1.
        static const auto* const held = new DataFolderLock(TrackingStore::standardDirectory());
        return held != nullptr;
    } catch (const DataFolderInUse& e) {
        std::fprintf(stderr, "Skyvane: %s Quit the copy that is running and start Skyvane again.\n",
                     e.what());
    } catch (const StorageError& e) {
        std::fprintf(stderr, "Skyvane cannot start: %s\n", e.what());
    }
    QCoreApplication::exit(1);
    return false;
}

// A later launch: the window its flags ask for, else the popover.
void LaunchDelegate::launchAgain(const QStringList& arguments) {
    // The name is claimed before the controller is built, and a launch that then fails on the data
    // folder never builds one, so a request that finds no controller is dropped.
    if (!m_statusController)
        return;
    AppModel& model = AppModel::shared();
    // Passing true for hasOpened keeps a plain second launch from counting as a first one: with no
    // flags the plan's window is none and the popover opens.
    const LaunchPlan plan = LaunchPlan::from(arguments, true);
    if (plan.window == LaunchPlan::Window::welcome)
        model.showWelcome();
    else if (plan.window == LaunchPlan::Window::settings)
        model.showSettings();
    else
        m_statusController->showPopover();
}

void LaunchDelegate::runSelfTest() {
    // Kept as a member because the report comes through a callback. It refers to the controller,
    // and being declared after it is destroyed before it.
    m_selfTest = std::make_unique<StatusSelfTest>(*m_statusController, StatusSelfTest::eventLoopWait(this));
    m_selfTest->run([](const QJsonObject& report) {
        const QByteArray text = StatusSelfTest::reportText(report);
        // Written by length and flushed before the exit is requested, so a reader of standard
        // output has the whole report by then.
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(StatusSelfTest::exitStatus(report, text));
    });
}

} // namespace skyvane
