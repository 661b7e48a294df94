#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace skyvane {

// Colours, fonts and plain-text helpers shared by the popover's widgets.
struct PopoverStyle {
    // The accent red (Accent::red), for live marks.
    static QColor liveRed();
    // The palette's text colour dimmed: secondary (labels under a title) and tertiary (small print).
    static QColor secondary(const QWidget& widget);
    static QColor tertiary(const QWidget& widget);
    // The application's family at `pixels` (device-independent pixels, as the layout is measured),
    // with `weight`.
    static QFont font(int pixels, QFont::Weight weight = QFont::Normal);
    static QFont body();     // 13 px
    static QFont caption();  // 10 px
    static QFont headline(); // 13 px, semibold

    // A label that shows `text` verbatim (never as markup), in `font` and `color` when valid.
    static QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font, QColor color = {});
    static void setTextColor(QWidget& widget, const QColor& color);
    // The warning look of the message banner and of an unreadable watchlist: orange at 10% under
    // the text.
    static void setWarningFill(QWidget& widget);
    // A tooltip that shows `text` verbatim: Qt would otherwise guess markup from its content.
    static QString plainToolTip(const QString& text);
};

} // namespace skyvane
