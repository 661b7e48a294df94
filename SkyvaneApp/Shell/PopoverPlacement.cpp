/*
 * Computes the popover's top-left corner from plain rectangles, without asking the screen for
 * anything.
 */
#include "SkyvaneApp/Shell/PopoverPlacement.h"

#include <algorithm>

namespace skyvane {

QPoint PopoverPlacement::position(const QRect& anchor, const QSize& popover, const QRect& available) {
    // The max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow; a popover larger than the area is pinned to its left or top edge.
    const int maxX = std::max(available.left(), available.left() + available.width() - popover.width());
    const int maxY = std::max(available.top(), available.top() + available.height() - popover.height());
    const int x = std::clamp(anchor.center().x() - popover.width() / 2, available.left(), maxX);
    const int below = anchor.top() + anchor.height() + kGap;
    const int above = anchor.top() - kGap - popover.height();
    const bool fitsBelow = below + popover.height() <= available.top() + available.height();
    // With a free area of 1920 × 1058 at the origin, a popover 500 high and a 22-pixel icon at y
    // 1058, below is 1084 and does not fit, so y is above: 1058 - 4 - 500 = 554.
    const int y = std::clamp(fitsBelow || above < available.top() ? below : above, available.top(), maxY);
    return {x, y};
}

} // namespace skyvane
