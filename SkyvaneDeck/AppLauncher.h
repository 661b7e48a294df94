#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace skyvane {

// Starts the tray application through its desktop entry, looked up in $XDG_DATA_HOME/applications
// (default ~/.local/share) and then $XDG_DATA_DIRS/*/applications (default /usr/local/share:/usr/share).
// Started with "gio launch", or from its Exec line (field codes removed) when gio is missing;
// never through a shell. Does nothing when no entry is installed.
class AppLauncher {
public:
    static constexpr const char* kDesktopEntry = "com.mossgateapplications.skyvane.desktop";

    // The entry's path, or none.
    static std::optional<QString> findEntry();

    // Starts the application detached; false when there is no entry or it could not start.
    static bool launch();
};

// The program and arguments of a desktop entry's Exec value: quoting and escapes undone,
// field codes removed ("%%" is a percent sign). Empty when the value is malformed.
QStringList parseExecLine(const QString& exec);

} // namespace skyvane
