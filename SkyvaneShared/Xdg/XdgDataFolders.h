#pragma once

#include <QStringList>

namespace skyvane {

// The XDG base data folders, most important first: $XDG_DATA_HOME (~/.local/share when unset or
// not absolute), then each absolute folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share when
// unset or empty). Relative entries are ignored, as the base directory rules require.
QStringList xdgDataFolders();

} // namespace skyvane
