/*
 * Hands a link to an external opener program as its last argument. The plain route starts it
 * detached and reports only whether it started; the checked route keeps the process, reads its
 * output and exit status, and answers through a callback.
 */
#include "ProcessUrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <utility>

namespace skyvane {

ProcessUrlOpener::ProcessUrlOpener() {
#ifdef __APPLE__
    m_program = "/usr/bin/open";
#else
    // The fallback itself is not looked up, so if it is absent too, that shows only as a failed
    // start.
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

bool ProcessUrlOpener::open(const std::string& url) {
    QStringList arguments;
    for (const auto& argument : m_arguments)
        arguments << QString::fromStdString(argument);
    arguments << QString::fromStdString(url);
    return QProcess::startDetached(QString::fromStdString(m_program), arguments);
}

// Matches in lower case, so "No application is registered as handling this file" is found by the
// second phrase.
bool ProcessUrlOpener::saysNoHandler(const QByteArray& output) {
    const QByteArray text = output.toLower();
    // xdg-open, gio open and kde-open, when nothing is registered for the file's type.
    for (const char* phrase : {"no handler", "no application is registered", "no method available",
                               "no application to open", "no such application"})
        if (text.contains(phrase))
            return true;
    return false;
}

void ProcessUrlOpener::openChecked(const std::string& url, Opened opened) {
    // Has no parent: the handlers below delete it, after a failed start or on exit.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(m_program));
    QStringList arguments;
    for (const auto& argument : m_arguments)
        arguments << QString::fromStdString(argument);
    process->setArguments(arguments << QString::fromStdString(url));
    // Puts error output into the same stream, so that readAll() below sees messages from both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Answered once: by the exit, a failure to start, or the time limit.
    auto answer = std::make_shared<Opened>(std::move(opened));
    // Copies of this lambda share one callback, which is emptied before it is called, so a second
    // reply does nothing.
    auto reply = [answer](bool ok) {
        if (*answer)
            std::exchange(*answer, nullptr)(ok);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, reply](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so it is
                         // answered and deleted here. A crash is left to the finished handler.
                         if (error == QProcess::FailedToStart) {
                             reply(false);
                             process->deleteLater();
                         }
                     });
    QObject::connect(
        process, &QProcess::finished, process, [process, reply](int code, QProcess::ExitStatus status) {
            reply(status == QProcess::NormalExit && code == 0 && !saysNoHandler(process->readAll()));
            process->deleteLater();
        });
    // With the process as context, the timer dies with it. When the limit passes, the opener keeps
    // running and its object is deleted on exit.
    QTimer::singleShot(kAnswerSeconds * 1000, process, [reply] { reply(true); });
    process->start();
}

} // namespace skyvane
