#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace skyvane {

class StatusBarController;
class StatusSelfTest;

// Builds the tray presence once the event loop runs: the application icon, then either the
// self-test over a controller without a model, or the shared model, its tray item and the window
// the launch asks for. Owns the controller for the rest of the process. GUI thread.
class LaunchDelegate : public QObject {
    Q_OBJECT
public:
    explicit LaunchDelegate(QStringList arguments);
    ~LaunchDelegate() override;

    void applicationDidFinishLaunching();

private:
    void runSelfTest();

    QStringList m_arguments;
    std::unique_ptr<StatusBarController> m_statusController;
    std::unique_ptr<StatusSelfTest> m_selfTest;
};

} // namespace skyvane
