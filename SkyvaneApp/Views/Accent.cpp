/*
 * Styles the accent-coloured button through one style sheet, filled with the two fixed reds and
 * with colours read from the button's palette at the time of the call.
 */
#include "SkyvaneApp/Views/Accent.h"

#include <QPalette>
#include <QPushButton>

namespace skyvane {

QColor Accent::red() {
    return QColor(0xCC, 0x2D, 0x24);
}

QColor Accent::pressed() {
    return QColor(0xA8, 0x24, 0x1D);
}

void Accent::makePrimary(QPushButton& button) {
    const QPalette palette = button.palette();
    const auto name = [](const QColor& c) { return c.name(QColor::HexRgb); };
    // The markers are numbered by argument order, so a colour added in the middle shifts those
    // after it. Border plus padding is the same with and without focus (1 + 5 = 2 + 4 down, 1 + 14
    // = 2 + 13 across), so the button keeps its size when focus arrives.
    button.setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %1;"
                       " border-radius: 6px; padding: 5px 14px; }"
                       "QPushButton:focus { border: 2px solid %3; padding: 4px 13px; }"
                       "QPushButton:pressed { background-color: %2; border-color: %2; }"
                       "QPushButton:disabled { background-color: %4; color: %5; border: 1px solid %6; }")
            .arg(name(red()), name(pressed()), name(palette.color(QPalette::Active, QPalette::Highlight)),
                 name(palette.color(QPalette::Disabled, QPalette::Button)),
                 name(palette.color(QPalette::Disabled, QPalette::ButtonText)),
                 name(palette.color(QPalette::Disabled, QPalette::Mid))));
}

} // namespace skyvane
