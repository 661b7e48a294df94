#pragma once

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <vector>

namespace skyvane {

class StatusBarController;

// The tray item's built-in check ("--status-animation-test"): drives a controller without a model
// through pulse cadence, popover clicks, idle, checking, live over checking and Reduce Motion, and
// reports {"failures", "ticks", "clicks", "frames"}. GUI thread; `wait` lets the event loop run.
class StatusSelfTest {
public:
    using Wait = std::function<void(double seconds, std::function<void()> then)>;
    using Done = std::function<void(const QJsonObject& report)>;

    StatusSelfTest(StatusBarController& controller, Wait wait);

    // Runs once; `done` gets the report after the last wait (29.8 seconds of waits).
    void run(Done done);

    // Waits on Qt's event loop; nothing runs once `context` is gone.
    static Wait eventLoopWait(QObject* context);
    // The report as pretty-printed JSON without a line break after it.
    static QByteArray reportText(const QJsonObject& report);
    // The process's exit status: 0 only for a written report without failures.
    static int exitStatus(const QJsonObject& report, const QByteArray& written);

private:
    struct Step {
        std::function<void()> act;
        double waitAfter = 0;
    };
    void addPass(int count);
    void addModes();
    void next(std::size_t index);
    void fail(const char* text) { m_failures.push_back(QString::fromLatin1(text)); }

    StatusBarController& m_controller;
    Wait m_wait;
    Done m_done;
    std::vector<Step> m_steps;
    QStringList m_failures;
    QString m_target; // the click target at the start
    int m_mark = 0;   // ticks noted before a wait
};

} // namespace skyvane
