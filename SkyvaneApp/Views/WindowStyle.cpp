/*
 * Turns the shared text styles and tones into Qt fonts and palettes, and builds the labels,
 * buttons and sections that use them. Sizes come from pixelsOf() through font(), and colours from
 * toneColor() through setTone(). Both are applied to each widget when called, so a colour worked
 * out from a palette does not follow later palette changes.
 */
#include "SkyvaneApp/Views/WindowStyle.h"

#include "SkyvaneApp/Views/Accent.h"
#include "SkyvaneApp/Views/ReadableColor.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The platform's type ramp, in device-independent pixels.
int pixelsOf(WindowStyle::Text style) {
    // There is no default case, so a compiler can warn when a new style has no size. The return
    // after the switch serves only values outside the enum.
    switch (style) {
    case WindowStyle::Text::largeTitle:
        return 26;
    case WindowStyle::Text::title2:
        return 17;
    case WindowStyle::Text::title3:
        return 15;
    case WindowStyle::Text::headline:
        return 13;
    case WindowStyle::Text::body:
        return 13;
    case WindowStyle::Text::callout:
        return 12;
    case WindowStyle::Text::caption:
        return 10;
    }
    return 13;
}

} // namespace

QLabel* WindowStyle::label(const QString& text, Text style, Tone tone, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so markup characters in it are shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    setTextStyle(label, style);
    setTone(label, tone);
    return label;
}

QFont WindowStyle::font(Text style, bool bold) {
    QFont font = QApplication::font();
    // A pixel size replaces whatever size the application font has; family and other traits are
    // kept.
    font.setPixelSize(pixelsOf(style));
    // Bold wins over the headline's own weight, so a bold headline is Bold and not DemiBold.
    font.setWeight(bold ? QFont::Bold : style == Text::headline ? QFont::DemiBold : QFont::Normal);
    return font;
}

void WindowStyle::setTextStyle(QWidget* widget, Text style, bool bold) {
    widget->setFont(font(style, bold));
}

void WindowStyle::setTone(QWidget* widget, Tone tone) {
    // Primary leaves the widget's inherited palette alone. It therefore does not undo a tone set
    // earlier.
    if (tone == Tone::primary)
        return;
    QPalette palette = widget->palette();
    const QColor color = toneColor(palette, tone);
    // Widgets differ in the role they draw text with: labels use WindowText, entry fields Text and
    // buttons ButtonText.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QColor WindowStyle::toneColor(const QPalette& palette, Tone tone) {
    // The faded tones are this colour with less opacity, so they suit both light and dark windows.
    QColor color = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary:
        break;
    case Tone::secondary:
        color.setAlphaF(0.6f);
        break;
    case Tone::tertiary:
        color.setAlphaF(0.4f);
        break;
    case Tone::quaternary:
        color.setAlphaF(0.15f);
        break;
    case Tone::orange:
        // The warning orange itself is too light for text on a light window (about 2:1).
        color = ReadableColor::on(palette.color(QPalette::Window), QColor(0xF0, 0x8A, 0x00));
        break;
    }
    return color;
}

QPushButton* WindowStyle::primaryButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    Accent::makePrimary(*button);
    return button;
}

void WindowStyle::makeLink(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    QPalette palette = button->palette();
    // The link colour is adjusted against this button's own window colour, so set any special
    // background palette before calling makeLink().
    const QColor link = ReadableColor::on(palette.color(QPalette::Window), palette.color(QPalette::Link));
    palette.setColor(QPalette::ButtonText, link);
    palette.setColor(QPalette::WindowText, link);
    button->setPalette(palette);
}

QGroupBox* WindowStyle::section(const QString& header, QWidget* parent) {
    auto* box = new QGroupBox(header, parent);
    // The layout is installed on the box, so callers can reach it through box->layout().
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

} // namespace skyvane
