#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace skyvane {

// Where the popover goes: centred under its anchor (the tray icon, or a point at the cursor), above
// it when there is no room below (a panel at the bottom), always inside the screen's free area.
class PopoverPlacement {
public:
    PopoverPlacement() = delete;
    static constexpr int kGap = 4;
    static QPoint position(const QRect& anchor, const QSize& popover, const QRect& available);
};

} // namespace skyvane
