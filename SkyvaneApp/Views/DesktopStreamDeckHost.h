#pragma once

#include "SkyvaneApp/Views/StreamDeckHost.h"

#include <QStringList>

namespace skyvane {

// Finds the Stream Deck host by its desktop entry in $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/*/applications, then by its program on PATH. A desktop entry is started with
// "gio launch", a program directly; never through a shell.
class DesktopStreamDeckHost : public StreamDeckHost {
public:
    // The plugin host for Linux that runs Stream Deck plugins, and its releases (with Linux builds).
    static constexpr const char* kName = "OpenDeck";
    static constexpr const char* kDownloadPage = "https://github.com/nekename/OpenDeck/releases/latest";

    // The desktop entries and programs of known hosts, in the order they are tried.
    static QStringList defaultEntries();
    static QStringList defaultPrograms();

    DesktopStreamDeckHost(QStringList entries = defaultEntries(), QStringList programs = defaultPrograms());

    std::optional<QString> locate() const override;
    bool launch(const QString& location) override;
    QString name() const override { return QString::fromLatin1(kName); }
    QString downloadPage() const override { return QString::fromLatin1(kDownloadPage); }

private:
    QStringList m_entries;
    QStringList m_programs;
};

} // namespace skyvane
