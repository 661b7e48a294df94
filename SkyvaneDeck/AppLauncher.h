#pragma once

#include <QString>
#include <optional>

namespace skyvane {

// Starts the tray application through its desktop entry, looked up in the XDG data folders'
// applications folders (xdgDataFolders()). Started with "gio launch", or from its Exec line
// (field codes removed) when gio is missing; never through a shell. Does nothing when no entry is
// installed.
class AppLauncher {
public:
    static constexpr const char* kDesktopEntry = "com.mossgateapplications.skyvane.desktop";

    // The entry's path, or none.
    static std::optional<QString> findEntry();

    // Starts the application detached; false when there is no entry or it could not start.
    static bool launch();
};

} // namespace skyvane
