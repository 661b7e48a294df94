#pragma once

#include <QColor>

class QPushButton;

namespace skyvane {

// The one accent red of the popover and the windows (live marks and the prominent buttons), and
// the prominent button drawn in it. GUI thread.
struct Accent {
    // White text on it reads at a contrast above 5:1.
    static QColor red();
    static QColor pressed();
    // White text on the accent; when disabled, the palette's greyed button with greyed text, so a
    // button that does nothing never looks like one that does.
    static void makePrimary(QPushButton& button);
};

} // namespace skyvane
