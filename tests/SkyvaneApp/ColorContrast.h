#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skyvane::test {

// Relative luminance of an opaque colour, as the web's accessibility guidelines define it.
inline double luminance(const QColor& color) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Contrast ratio of two opaque colours, 1 to 21; text needs 4.5, shapes 3.
inline double contrast(const QColor& a, const QColor& b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// `picture` drawn over a plain background of `under`.
inline QImage over(QImage picture, const QColor& under) {
    picture.setDevicePixelRatio(1); // pixel for pixel
    QImage out(picture.size(), QImage::Format_ARGB32);
    out.fill(under);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    painter.end();
    return out;
}

} // namespace skyvane::test
