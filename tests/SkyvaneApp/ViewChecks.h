#pragma once

#include "SkyvaneApp/Views/CreatorRow.h"
#include "SkyvaneApp/Views/ElidedLabel.h"
#include "tests/SkyvaneApp/ColorContrast.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

namespace skyvane::test {

// The texts a creator row draws that do not fit where it draws them: a line kept whole narrower
// than its text, a line wider than its room, a line outside the row. The title and the detail end
// in "…" by design; their lines must still fit.
inline std::vector<std::string> clippedRowTexts(const CreatorRow& row) {
    std::vector<std::string> clipped;
    const CreatorRow::Shown s = row.shown();
    const auto cut = [&](const CreatorRow::Text& text, bool whole) {
        if (text.text.isEmpty())
            return;
        const QFontMetrics metrics(text.font);
        bool out = !row.rect().contains(text.box) ||
                   text.box.height() <
                       metrics.height() * static_cast<int>(std::max<qsizetype>(text.lines.size(), 1));
        for (const QString& line : text.lines)
            out = out || metrics.horizontalAdvance(line) > text.box.width() ||
                  (whole &&
                   metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, line).width() > text.box.width());
        if (whole && text.lines != QStringList{text.text})
            out = true;
        if (out)
            clipped.push_back(text.text.toStdString() + " (drawn in " + std::to_string(text.box.width()) +
                              "x" + std::to_string(text.box.height()) + " of a row " +
                              std::to_string(row.width()) + "x" + std::to_string(row.height()) + ")");
    };
    cut(s.title, false);
    cut(s.status, true);
    cut(s.platform, true);
    cut(s.detail, false);
    cut(s.checked, true);
    return clipped;
}

// The texts in `root` that are cut off where they are shown: a one-line label narrower than its
// text, a wrapping label shorter than its lines, a button or check box narrower than its label,
// a creator row's line as clippedRowTexts finds it.
// Hidden widgets don't count; labels that elide with "…" by design are not looked at.
inline std::vector<std::string> clippedTexts(const QWidget& root) {
    std::vector<std::string> clipped;
    for (const CreatorRow* row : root.findChildren<CreatorRow*>())
        if (row->isVisibleTo(&root))
            for (std::string& text : clippedRowTexts(*row))
                clipped.push_back(std::move(text));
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

// `top` drawn over `under`, opaque.
inline QColor composited(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + under.blueF() * (1 - a)));
}

// What `widget` is drawn on: the fills of the ancestors (itself included) that fill their
// background, over the window's.
inline QColor backgroundOf(const QWidget& widget) {
    std::vector<const QWidget*> chain;
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        chain.push_back(w);
    QColor under = chain.back()->palette().color(QPalette::Window);
    under.setAlpha(255);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->autoFillBackground())
            under = composited((*it)->palette().color((*it)->backgroundRole()), under);
    return under;
}

// The coloured (not grey) texts in `root` that reach less than 4.5:1 against what they are drawn
// on: labels in their text colour, flat buttons (links) in their button-text colour, the lines a
// creator row draws in theirs.
inline std::vector<std::string> unreadableColouredTexts(const QWidget& root) {
    std::vector<std::string> found;
    const auto check = [&](const QWidget& widget, const QString& text, const QColor& colour) {
        if (!widget.isVisibleTo(&root) || text.isEmpty())
            return;
        const QColor background = backgroundOf(widget);
        const QColor shown = composited(colour, background);
        if (shown.hsvSaturation() < 80)
            return; // black, white and greys: not a colour the view chose
        const double ratio = contrast(shown, background);
        if (ratio < 4.5)
            found.push_back(text.toStdString() + " (" + shown.name().toStdString() + " on " +
                            background.name().toStdString() + ", " + std::to_string(ratio) + ":1)");
    };
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->pixmap().isNull())
            check(*label, label->text(), label->palette().color(label->foregroundRole()));
    for (const auto* button : root.findChildren<QPushButton*>())
        if (button->isFlat() && button->styleSheet().isEmpty())
            check(*button, button->text(), button->palette().color(QPalette::ButtonText));
    for (const CreatorRow* row : root.findChildren<CreatorRow*>()) {
        const CreatorRow::Shown s = row->shown();
        for (const CreatorRow::Text* line : {&s.title, &s.status, &s.platform, &s.detail, &s.checked})
            check(*row, line->text, line->colour);
    }
    return found;
}

// The share of a picture's pixels the shape covers, and whether each covered pixel is `color`.
struct Coverage {
    double covered = 0;
    bool oneColour = true;
};

inline Coverage coverageOf(const QImage& picture, const QColor& color) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++covered;
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) >
                12)
                c.oneColour = false;
        }
    c.covered = double(covered) / (image.width() * image.height());
    return c;
}

// While it lives, the icon theme has no icons at all, as on a bare desktop.
class BareIconTheme {
public:
    explicit BareIconTheme(const QString& emptyFolder) {
        QIcon::setThemeSearchPaths({emptyFolder});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("bare"));
        QIcon::setFallbackThemeName(QStringLiteral("bare"));
    }
    ~BareIconTheme() {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setThemeName(m_theme);
        QIcon::setFallbackThemeName(m_fallback);
    }
    BareIconTheme(const BareIconTheme&) = delete;
    BareIconTheme& operator=(const BareIconTheme&) = delete;

private:
    QStringList m_paths = QIcon::themeSearchPaths(), m_fallbackPaths = QIcon::fallbackSearchPaths();
    QString m_theme = QIcon::themeName(), m_fallback = QIcon::fallbackThemeName();
};

// Colour distance, 0 to 765.
inline int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace skyvane::test
