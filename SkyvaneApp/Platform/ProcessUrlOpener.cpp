#include "ProcessUrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace skyvane {

namespace {
const std::string kNoOpener = "No program to open links was found.";
constexpr int kStillRunningMs = 5000;
} // namespace

ProcessUrlOpener::ProcessUrlOpener() {
#ifdef __APPLE__
    m_program = "/usr/bin/open";
#else
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        m_program = "gio";
        m_arguments = {"open"};
    } else {
        m_program = "xdg-open";
    }
#endif
}

ProcessUrlOpener::ProcessUrlOpener(std::string program, std::vector<std::string> arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

namespace {
QStringList argumentsFor(const std::vector<std::string>& before, const std::string& url) {
    QStringList arguments;
    for (const auto& argument : before)
        arguments << QString::fromStdString(argument);
    arguments << QString::fromStdString(url);
    return arguments;
}
} // namespace

bool ProcessUrlOpener::open(const std::string& url) {
    return QProcess::startDetached(QString::fromStdString(m_program), argumentsFor(m_arguments, url));
}

void ProcessUrlOpener::openReporting(const std::string& url, OpenDone done) {
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(m_program));
    process->setArguments(argumentsFor(m_arguments, url));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Reported once. An opener that is still running after a while (some run the browser in the
    // foreground) counts as having handed the link on; it is left running and freed when it exits.
    auto pending = std::make_shared<OpenDone>(std::move(done));
    auto report = [pending](std::optional<std::string> failure) {
        if (auto fn = std::exchange(*pending, nullptr))
            fn(std::move(failure));
    };
    QObject::connect(process, &QProcess::errorOccurred, [process, report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            report(kNoOpener);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, [process, report](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            report("The link opener stopped unexpectedly.");
        else if (code != 0)
            report("The link opener failed (exit status " + std::to_string(code) + ").");
        else
            report(std::nullopt);
        process->deleteLater();
    });
    QTimer::singleShot(kStillRunningMs, process, [report] { report(std::nullopt); });
    process->start();
}

} // namespace skyvane
