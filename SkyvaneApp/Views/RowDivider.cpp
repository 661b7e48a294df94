#include "SkyvaneApp/Views/RowDivider.h"

#include <QPainter>
#include <QPen>

namespace skyvane {

RowDivider::RowDivider(int indent, QColor color, QWidget* parent)
    : QWidget(parent), m_indent(indent), m_color(color) {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowDivider::paintEvent(QPaintEvent*) {
    // The same one-pixel line a plain horizontal frame draws.
    QPainter painter(this);
    painter.setPen(QPen(QBrush(m_color), 1));
    painter.drawLine(QPoint(m_indent, 0), QPoint(width(), 0));
}

} // namespace skyvane
