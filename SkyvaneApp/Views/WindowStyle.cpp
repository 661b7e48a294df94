#include "WindowStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Sizes relative to the body text, after the platform's type ramp (body 13 pt).
double scaleOf(WindowStyle::Text style) {
    switch (style) {
    case WindowStyle::Text::largeTitle: return 26.0 / 13;
    case WindowStyle::Text::title2: return 17.0 / 13;
    case WindowStyle::Text::title3: return 15.0 / 13;
    case WindowStyle::Text::headline: return 1;
    case WindowStyle::Text::body: return 1;
    case WindowStyle::Text::callout: return 12.0 / 13;
    case WindowStyle::Text::caption: return 10.0 / 13;
    }
    return 1;
}

} // namespace

QLabel* WindowStyle::label(const QString& text, Text style, Tone tone, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    setTextStyle(label, style);
    setTone(label, tone);
    return label;
}

void WindowStyle::setTextStyle(QWidget* widget, Text style, bool bold) {
    QFont font = QApplication::font();
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(base * scaleOf(style));
    font.setBold(bold || style == Text::headline);
    widget->setFont(font);
}

void WindowStyle::setTone(QWidget* widget, Tone tone) {
    if (tone == Tone::primary)
        return;
    QPalette palette = widget->palette();
    const QColor color = toneColor(palette, tone);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QColor WindowStyle::toneColor(const QPalette& palette, Tone tone) {
    QColor color = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary: break;
    case Tone::secondary: color.setAlphaF(0.6f); break;
    case Tone::tertiary: color.setAlphaF(0.4f); break;
    case Tone::quaternary: color.setAlphaF(0.15f); break;
    case Tone::orange: color = QColor(0xF0, 0x8A, 0x00); break;
    }
    return color;
}

QPushButton* WindowStyle::primaryButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #D8342A; color: white; border: 1px solid #B52A22;"
        " border-radius: 6px; padding: 5px 14px; }"
        "QPushButton:pressed { background-color: #B52A22; }"
        "QPushButton:disabled { background-color: rgba(216, 52, 42, 0.4); border-color: transparent; }"));
    return button;
}

QGroupBox* WindowStyle::section(const QString& header, QWidget* parent) {
    auto* box = new QGroupBox(header, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

} // namespace skyvane
