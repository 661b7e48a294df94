#pragma once

#include <QColor>

namespace skyvane {

// Text colours that stay legible on the background they are drawn on.
struct ReadableColor {
    // Contrast ratio of two opaque colours, 1 to 21, by the relative luminance the web's
    // accessibility guidelines define.
    static double contrast(const QColor& a, const QColor& b);
    // `text`'s hue and saturation at the nearest lightness that reaches `ratio` against
    // `background` (darker on a light background, lighter on a dark one); `text` itself when it
    // already does. Opaque.
    static QColor on(const QColor& background, const QColor& text, double ratio = kTextRatio);

    static constexpr double kTextRatio = 4.5;
};

} // namespace skyvane
