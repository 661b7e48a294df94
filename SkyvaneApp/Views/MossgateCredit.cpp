/*
 * Paints a push button as bare text and opens a fixed site through the shared opener when clicked.
 * Enter and leave events flip one hover flag and schedule a repaint; painting then asks
 * textColor(), so the colour is worked out afresh and never stored.
 */
#include "SkyvaneApp/Views/MossgateCredit.h"

#include "SkyvaneApp/Views/WindowStyle.h"

#include <QEnterEvent>
#include <QPainter>

namespace skyvane {

MossgateCredit::MossgateCredit(std::shared_ptr<UrlOpener> opener, QWidget* parent)
    : QPushButton(QStringLiteral("By Mossgate Applications"), parent), m_opener(std::move(opener)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Visit Mossgate Applications"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The opener may be null; a click then does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_opener)
            m_opener->open(kSiteURL);
    });
}

QColor MossgateCredit::textColor() const {
    QColor color = WindowStyle::toneColor(palette(), WindowStyle::Tone::secondary);
    // Scales the tone's own alpha instead of replacing it: a tone at alpha 0.6 would be drawn at
    // 0.33.
    if (!m_hovering)
        color.setAlphaF(color.alphaF() * 0.55f);
    return color;
}

void MossgateCredit::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    QPushButton::enterEvent(event);
}

void MossgateCredit::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

// Only the text shows, as with a plain button.
void MossgateCredit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight));
        focus.setStyle(Qt::DotLine);
        painter.setPen(focus);
        // drawRect() with a one-pixel pen covers one pixel more than the rectangle's size, so the
        // right and bottom edges are pulled in.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QSize MossgateCredit::sizeHint() const {
    const QFontMetrics metrics(font());
    return metrics.size(Qt::TextSingleLine, text()) + QSize(4, 2);
}

} // namespace skyvane
