/*
 * Paints plain text in at most a fixed number of lines and ends it with an ellipsis where the room
 * runs out. The static lines() does the breaking for both painting and height, so the two agree
 * for a given width.
 */
#include "SkyvaneApp/Views/ElidedLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace skyvane {

namespace {

// Also drops a line separator at the end, since isSpace() counts it as space.
QString withoutTrailingSpace(QString line) {
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, int maxLines)
    : QWidget(parent), m_text(text), m_maxLines(std::max(maxLines, 1)) {
    // Ignored lets a layout make the label narrower than its text. Only a label of several lines
    // has a height that depends on its width.
    QSizePolicy policy(QSizePolicy::Ignored, m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    setAccessibleName(m_text); // the whole text, where the screen shows it cut
}

void ElidedLabel::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ElidedLabel::lines(int width) const {
    return lines(m_text, font(), width, m_maxLines, this);
}

QStringList ElidedLabel::lines(const QString& text, const QFont& font, int width, int maxLines,
                               const QPaintDevice* device) {
    if (width <= 0 || text.isEmpty())
        return {};
    const QFontMetrics metrics(font);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (maxLines <= 1)
        return {metrics.elidedText(flat, Qt::ElideRight, width)};
    QString broken = text;
    // QTextLayout breaks at a line separator, not at a newline. The swap is one character for one,
    // so the line positions below index this string correctly.
    broken.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(broken, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2 this holds once one line is stored: the second then takes everything
        // left, with forced breaks turned into spaces.
        if (shown.size() == maxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis when it is longer.
            QString rest = broken.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            shown << metrics.elidedText(withoutTrailingSpace(rest), Qt::ElideRight, width);
            break;
        }
        shown << withoutTrailingSpace(broken.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return shown;
}

// Empty text yields no lines but still counts as one, so the label keeps its height.
int ElidedLabel::heightForWidth(int width) const {
    const auto count = std::max<qsizetype>(lines(width).size(), 1);
    return static_cast<int>(count) * fontMetrics().lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
    const int width = fontMetrics().horizontalAdvance(m_text);
    return {width, m_maxLines > 1 ? heightForWidth(std::max(width, 1)) : fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QStringList shown = lines(width());
    const int step = fontMetrics().lineSpacing();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect box(0, static_cast<int>(i) * step, width(), m_maxLines > 1 ? step : height());
        // drawText with a plain string never interprets markup.
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown[i]);
    }
}

} // namespace skyvane
