#pragma once

#include "SkyvaneApp/Views/ElidedLabel.h"
#include "tests/SkyvaneApp/ColorContrast.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMap>
#include <QWidget>
#include <string>
#include <vector>

namespace skyvane::test {

// The texts in `root` that are cut off where they are shown: a one-line label narrower than its
// text, a wrapping label shorter than its lines, a button or check box narrower than its label.
// Hidden widgets don't count; labels that elide with "…" by design are not looked at.
inline std::vector<std::string> clippedTexts(const QWidget& root) {
    std::vector<std::string> clipped;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect room = label->contentsRect();
        const bool cut =
            label->wordWrap()
                ? label->heightForWidth(label->width()) > label->height()
                : label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).width() >
                      room.width();
        if (cut)
            clipped.push_back(label->text().toStdString() + " (label " + std::to_string(label->width()) +
                              "x" + std::to_string(label->height()) + ")");
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty() ||
            qobject_cast<const QWidget*>(button) == &root)
            continue;
        if (button->sizeHint().width() > button->width() || button->sizeHint().height() > button->height())
            clipped.push_back(button->text().toStdString() + " (button " + std::to_string(button->width()) +
                              "x" + std::to_string(button->height()) + ")");
    }
    return clipped;
}

// How a filled button reads: the colour filling its middle band and the best contrast any pixel
// there (its label) has against that fill.
struct ButtonLook {
    QColor fill;
    double labelContrast = 1;
};

inline ButtonLook lookOf(QWidget& button) {
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = button.devicePixelRatioF();
    const QRect band(qRound(10 * scale), image.height() / 2 - qRound(5 * scale),
                     image.width() - qRound(20 * scale), qRound(10 * scale));
    QMap<QRgb, int> counts;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            ++counts[image.pixel(x, y)];
    ButtonLook look;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            look.fill = QColor(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.labelContrast = std::max(look.labelContrast, contrast(QColor(it.key()), look.fill));
    return look;
}

// Colour distance, 0 to 765.
inline int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace skyvane::test
