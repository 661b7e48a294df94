/*
 * Looks up a plugin host in two steps, desktop entries before programs, and starts whatever
 * location the lookup returned.
 */
#include "SkyvaneApp/Views/DesktopStreamDeckHost.h"

#include "SkyvaneShared/Xdg/DesktopEntry.h"

#include <QProcess>
#include <QStandardPaths>

namespace skyvane {

// Both spellings are listed because file names on Linux are case-sensitive.
QStringList DesktopStreamDeckHost::defaultEntries() {
    return {QStringLiteral("opendeck.desktop"), QStringLiteral("OpenDeck.desktop")};
}

QStringList DesktopStreamDeckHost::defaultPrograms() {
    return {QStringLiteral("opendeck")};
}

DesktopStreamDeckHost::DesktopStreamDeckHost(QStringList entries, QStringList programs)
    : m_entries(std::move(entries)), m_programs(std::move(programs)) {}

std::optional<QString> DesktopStreamDeckHost::locate() const {
    if (auto entry = findDesktopEntry(m_entries))
        return entry;
    for (const QString& program : m_programs) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

// The suffix alone decides how to start: a location ending in ".desktop" goes through its entry,
// while a path such as "/usr/bin/opendeck" runs directly without arguments.
bool DesktopStreamDeckHost::launch(const QString& location) {
    if (!location.endsWith(QStringLiteral(".desktop")))
        return QProcess::startDetached(location, {});
    return launchDesktopEntry(location, WithoutGio::fail);
}

} // namespace skyvane
