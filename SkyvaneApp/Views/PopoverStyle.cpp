/*
 * Derives colours, fonts and labels for the popover from the application font and a widget's
 * current palette. No state is kept here, so a colour returned from a palette is a snapshot and
 * has to be fetched again after the palette changes.
 */
#include "SkyvaneApp/Views/PopoverStyle.h"

#include "SkyvaneApp/Views/Accent.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace skyvane {

namespace {

QColor dimmed(const QWidget& widget, double opacity) {
    QColor c = widget.palette().color(QPalette::WindowText);
    // Replaces the alpha rather than multiplying it, so an already translucent text colour also
    // ends at exactly this opacity.
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

QColor PopoverStyle::liveRed() {
    return Accent::red();
}

QColor PopoverStyle::secondary(const QWidget& widget) {
    return dimmed(widget, 0.6);
}

QColor PopoverStyle::tertiary(const QWidget& widget) {
    return dimmed(widget, 0.4);
}

QFont PopoverStyle::font(int pixels, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QFont PopoverStyle::body() {
    return font(13);
}

QFont PopoverStyle::caption() {
    return font(10);
}

QFont PopoverStyle::headline() {
    return font(13, QFont::DemiBold);
}

QLabel* PopoverStyle::plainLabel(const QString& text, QWidget* parent, const QFont& font, QColor color) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (color.isValid())
        setTextColor(*label, color);
    return label;
}

void PopoverStyle::setTextColor(QWidget& widget, const QColor& color) {
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, color);
    // Buttons draw their text in ButtonText and labels in WindowText; setting both lets one helper
    // serve either.
    p.setColor(QPalette::ButtonText, color);
    widget.setPalette(p);
}

void PopoverStyle::setWarningFill(QWidget& widget) {
    // Without this a plain child widget does not paint its Window colour, and the tint would not
    // show.
    widget.setAutoFillBackground(true);
    QPalette p = widget.palette();
    QColor orange(0xFF, 0x95, 0x00);
    orange.setAlphaF(0.1f);
    p.setColor(QPalette::Window, orange);
    widget.setPalette(p);
}

QString PopoverStyle::plainToolTip(const QString& text) {
    // The outer tag settles that this is rich text; escaping then makes angle brackets and
    // ampersands in the text appear as typed.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace skyvane
