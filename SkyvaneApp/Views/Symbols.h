#pragma once

#include <QColor>
#include <QIcon>

namespace skyvane {

// The app's own symbols (drawn at build time, compiled in under ":/Symbols/"): one set in one
// style, whatever icon theme the desktop has. GUI thread.
struct Symbols {
    enum class Symbol { add, done, refresh, settings, alerts, computer, play };
    // The points each is drawn at; other sizes are scaled from the nearest.
    static constexpr int kSizes[] = {16, 20};

    // `symbol` in `color`, at each drawn size, 1x and 2x.
    static QIcon icon(Symbol symbol, const QColor& color);
    // The icon theme's `themeName` where the theme has it, else ours: never a bare button.
    static QIcon themed(const char* themeName, Symbol symbol, const QColor& color);
};

} // namespace skyvane
