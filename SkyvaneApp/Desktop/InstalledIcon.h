#pragma once

#include <QString>
#include <QStringList>

namespace skyvane {

// The application's icon file as the install lays it out, for servers that show a picture only
// from a file: <data>/icons/hicolor/<size>x<size>/apps/com.mossgateapplications.skyvane.png, with
// <data> first the share folder beside the running binary's folder (<prefix>/bin and
// <prefix>/share), then each XDG data folder in order. A larger picture is preferred over a
// smaller one of the same folder.
struct InstalledIcon {
    static constexpr const char* kName = "com.mossgateapplications.skyvane";

    // The absolute path of the first regular file found; empty when there is none.
    static QString find(const QString& binaryDir, const QStringList& dataDirs);
    // The same for this process: its binary's folder and $XDG_DATA_HOME, $XDG_DATA_DIRS.
    static QString find();
};

} // namespace skyvane
