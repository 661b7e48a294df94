/*
 * Paints the dot as a filled circle without outline, then the arcs as round-capped strokes without
 * fill.
 */
#include "SkyvaneShared/Art/BrandMark.h"

#include <QPainter>
#include <QPen>

namespace skyvane {

void BrandMark::draw(QPainter& p, double s, const QColor& color, QPointF centre) const {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, s * 0.13 * scale, s * 0.13 * scale);
    p.setPen(QPen(color, s * stroke * scale, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (double r : {0.27, outerRadius}) {
        const double rr = s * r * scale;
        const QRectF arc(centre.x() - rr, centre.y() - rr, 2 * rr, 2 * rr);
        // Qt counts sixteenths of a degree anticlockwise from three o'clock: this spans 30 to 150,
        // the next 210 to 330.
        p.drawArc(arc, 30 * 16, 120 * 16);
        p.drawArc(arc, 210 * 16, 120 * 16);
    }
}

} // namespace skyvane
