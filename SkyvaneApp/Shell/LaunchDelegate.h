#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace skyvane {

class DesktopReducedMotion;
class SingleInstance;
class StatusBarController;
class StatusSelfTest;

// Builds the tray presence once the event loop runs: the application icon, then either the
// self-test over a controller without a model, or the shared model, its tray item and the window
// the launch asks for. Only one such process runs per session: a later launch hands its arguments
// to the first (which opens the popover or the window they ask for) and ends with status 0,
// before any model or file is touched. The copy that stays holds the data folder's lock for its
// life; one that cannot take it (a copy without a session bus beside another) says so and ends
// with status 1, before any model or file is touched. Owns the controller for the rest of the
// process. GUI thread.
class LaunchDelegate : public QObject {
    Q_OBJECT
public:
    explicit LaunchDelegate(QStringList arguments);
    ~LaunchDelegate() override;

    void applicationDidFinishLaunching();

private:
    void runSelfTest();
    // False when this launch ended here: handed over, or the running copy did not answer.
    bool claimSession();
    // False when another process holds the data folder (or it cannot be locked): said on standard
    // error, status 1, nothing touched.
    bool claimDataFolder();
    void launchAgain(const QStringList& arguments);

    QStringList m_arguments;
    std::unique_ptr<DesktopReducedMotion> m_reducedMotion; // outlives the controller that reads it
    std::unique_ptr<StatusBarController> m_statusController;
    std::unique_ptr<StatusSelfTest> m_selfTest;
    std::unique_ptr<SingleInstance> m_instance;
};

} // namespace skyvane
