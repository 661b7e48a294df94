#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace skyvane {

// The path of the first of the named desktop entries (such as "opendeck.desktop") found in the
// applications folder of an XDG data folder, folders in xdgDataFolders() order and names in the
// given order within each; none when no folder has one.
std::optional<QString> findDesktopEntry(const QStringList& names);

// What launchDesktopEntry does when gio is not on PATH.
enum class WithoutGio {
    fail,       // starts nothing
    runExecLine // starts the entry's Exec line, field codes removed
};

// Starts the desktop entry at path detached with "gio launch", never through a shell; false when
// it could not start.
bool launchDesktopEntry(const QString& path, WithoutGio withoutGio);

// The program and arguments of a desktop entry's Exec value: quoting and escapes undone,
// field codes removed ("%%" is a percent sign). Empty when the value is malformed.
QStringList parseExecLine(const QString& exec);

} // namespace skyvane
