/*
 * Starts an external opener program for a link in one of two ways. open() launches it detached and
 * learns only whether it started. openReporting() keeps a QProcess on the heap, collects its
 * output and turns the first of three events (a failed start, an exit, a timer) into one call of
 * `done`. Both take the program chosen at construction and build its arguments with argumentsFor.
 */
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace skyvane {

namespace {
const std::string kNoOpener = "No program to open links was found.";
constexpr int kStillRunningMs = 5000;
constexpr qsizetype kKeptOutput = 4096;
} // namespace

bool ProcessUrlOpener::saysNoHandler(const QByteArray& output) {
    // contains() is case-sensitive, so the output is lower-cased and the phrases below must stay
    // in lower case.
    const QByteArray text = output.toLower();
    // xdg-open, gio open and kde-open, when nothing is registered for the file's type.
    for (const char* phrase : {"no handler", "no application is registered", "no method available",
                               "no application to open", "no such application"})
        if (text.contains(phrase))
            return true;
    return false;
}

ProcessUrlOpener::ProcessUrlOpener() {
#ifdef __APPLE__
    m_program = "/usr/bin/open";
#else
    // Looked up once, at construction. gio itself is not looked up, so if it is missing too, that
    // shows only when a link is opened.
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
    // Has no parent and outlives this call; the handlers below free it, with deleteLater because
    // they run inside the process's own signals.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(m_program));
    process->setArguments(argumentsFor(m_arguments, url));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The tail of what it says, for a "no handler" answer that still exits with 0.
    auto said = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyRead, [process, said] {
        said->append(process->readAll());
        // Drops the oldest bytes: with 3000 held and 2000 more read, the first 904 go and 4096
        // stay.
        if (said->size() > kKeptOutput)
            said->remove(0, said->size() - kKeptOutput);
    });
    // Reported once. An opener that is still running after a while (some run the browser in the
    // foreground) counts as having handed the link on; it is left running and freed when it exits.
    auto pending = std::make_shared<OpenDone>(std::move(done));
    auto report = [pending](std::optional<std::string> failure) {
        // The callback is taken out before it runs, so any later report finds nothing to call. An
        // empty `done` is skipped the same way.
        if (auto fn = std::exchange(*pending, nullptr))
            fn(std::move(failure));
    };
    QObject::connect(process, &QProcess::errorOccurred, [process, report](QProcess::ProcessError error) {
        // A program that never started emits no finished signal, so it is freed here. After a
        // crash finished still follows, and that handler reports and frees.
        if (error == QProcess::FailedToStart) {
            report(kNoOpener);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished,
                     [process, report, said](int code, QProcess::ExitStatus status) {
                         // Takes in what is still unread at exit, so the search below sees the
                         // last words too.
                         said->append(process->readAll());
                         if (status != QProcess::NormalExit)
                             report("The link opener stopped unexpectedly.");
                         else if (code != 0)
                             report("The link opener failed (exit status " + std::to_string(code) + ").");
                         else if (saysNoHandler(*said))
                             report("No program on this computer opens this kind of file.");
                         else
                             report(std::nullopt);
                         process->deleteLater();
                     });
    // With `process` as context the timer is dropped once the process is deleted. An opener that
    // exits with status 3 after six seconds was already reported as a success at five.
    QTimer::singleShot(kStillRunningMs, process, [report] { report(std::nullopt); });
    process->start();
}

} // namespace skyvane
