/*
 * Paints background, head and shoulders in that order; when round, the clip stays set on the
 * painter afterwards.
 */
#include "SkyvaneShared/Art/FallbackAvatarArt.h"

#include <QPainter>
#include <QPainterPath>

namespace skyvane {

void FallbackAvatarArt::draw(QPainter& p, double s) const {
    if (round) {
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, s, s));
        p.setClipPath(circle);
    }
    p.fillRect(QRectF(0, 0, s, s), background);
    p.setPen(Qt::NoPen);
    p.setBrush(figure);
    p.drawEllipse(QPointF(s / 2, s * 0.40), s * 0.18, s * 0.18);
    // Spans 0.68 to 1.28 of the side, beyond the lower edge.
    p.drawEllipse(QPointF(s / 2, s * 0.98), s * 0.36, s * 0.30);
}

} // namespace skyvane
