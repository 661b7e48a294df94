#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QGroupBox;
class QLabel;
class QPalette;
class QPushButton;
class QWidget;

namespace skyvane {

// The text styles and colours the windows share, standing in for the platform's named styles.
struct WindowStyle {
    enum class Text { largeTitle, title2, title3, headline, body, callout, caption };
    enum class Tone { primary, secondary, tertiary, quaternary, orange };

    // A plain-text label in the style and tone; wraps when `wrap` is set.
    static QLabel* label(const QString& text, Text style, Tone tone = Tone::primary, bool wrap = true,
                         QWidget* parent = nullptr);
    // The style's font: the application's family at the platform's size in pixels (body 13,
    // caption 10, ...), headlines semibold.
    static QFont font(Text style, bool bold = false);
    static void setTextStyle(QWidget* widget, Text style, bool bold = false);
    static void setTone(QWidget* widget, Tone tone);
    static QColor toneColor(const QPalette& palette, Tone tone);
    // A form section: a group box with a vertical layout.
    static QGroupBox* section(const QString& header, QWidget* parent);
    // A button that reads as a link: underlined text in the link colour, no bezel, as wide as its text.
    static void makeLink(QPushButton* button);
    // The prominent bordered button in the accent red (Accent::makePrimary).
    static QPushButton* primaryButton(const QString& text, QWidget* parent = nullptr);
};

} // namespace skyvane
