#include "ProcessUrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace skyvane {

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

bool ProcessUrlOpener::open(const std::string& url) {
    QStringList arguments;
    for (const auto& argument : m_arguments)
        arguments << QString::fromStdString(argument);
    arguments << QString::fromStdString(url);
    return QProcess::startDetached(QString::fromStdString(m_program), arguments);
}

} // namespace skyvane
