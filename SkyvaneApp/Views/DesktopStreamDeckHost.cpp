#include "SkyvaneApp/Views/DesktopStreamDeckHost.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace skyvane {

namespace {

QStringList applicationFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (!home.startsWith(QLatin1Char('/')))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{home + QStringLiteral("/applications")};
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            folders << dir + QStringLiteral("/applications");
    return folders;
}

} // namespace

QStringList DesktopStreamDeckHost::defaultEntries() {
    return {QStringLiteral("opendeck.desktop"), QStringLiteral("OpenDeck.desktop")};
}

QStringList DesktopStreamDeckHost::defaultPrograms() {
    return {QStringLiteral("opendeck")};
}

DesktopStreamDeckHost::DesktopStreamDeckHost(QStringList entries, QStringList programs)
    : m_entries(std::move(entries)), m_programs(std::move(programs)) {}

std::optional<QString> DesktopStreamDeckHost::locate() const {
    const QStringList folders = applicationFolders();
    for (const QString& folder : folders)
        for (const QString& entry : m_entries) {
            const QString path = folder + QLatin1Char('/') + entry;
            if (QFileInfo(path).isFile())
                return path;
        }
    for (const QString& program : m_programs) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

bool DesktopStreamDeckHost::launch(const QString& location) {
    if (!location.endsWith(QStringLiteral(".desktop")))
        return QProcess::startDetached(location, {});
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return false;
    return QProcess::startDetached(gio, {QStringLiteral("launch"), location});
}

} // namespace skyvane
