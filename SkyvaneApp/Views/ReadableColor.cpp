/*
 * Measures contrast between two colours and searches for a text colour that reaches a wanted
 * ratio. The search tries the text as given, then walks its HSL lightness one step at a time
 * towards black or white and returns the first candidate that passes.
 */
#include "SkyvaneApp/Views/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {

double luminance(const QColor& color) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

double ReadableColor::contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so argument order does not matter: black and white give 1.05
    // / 0.05 = 21, equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor ReadableColor::on(const QColor& background, const QColor& text, double ratio) {
    QColor opaque = text.toRgb();
    opaque.setAlpha(255);
    if (contrast(opaque, background) >= ratio)
        return opaque;
    // Black and white reach the most contrast there is; move towards the one that is further.
    const bool darker = contrast(Qt::black, background) >= contrast(Qt::white, background);
    // A grey has hue -1 here, which fromHsl() accepts, so greys stay grey.
    const QColor hsl = opaque.toHsl();
    const int hue = hsl.hslHue(), saturation = hsl.hslSaturation();
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += darker ? -1 : 1) {
        const QColor candidate = QColor::fromHsl(hue, saturation, lightness).toRgb();
        if (contrast(candidate, background) >= ratio)
            return candidate;
    }
    // Reached when even the extreme misses the ratio: asking for 7 on a grey of luminance 0.18
    // fails, as black gives 4.6 there.
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace skyvane
