#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace skyvane {

// The product's mark: a dot between two pairs of arcs, like a vane catching a signal. Drawn on a
// picture of side s around centre, its dot, arcs and stroke all scaled by scale; the inner arcs at
// 0.27 of the side, the outer ones at outerRadius. Leaves the painter's pen and brush changed.
struct BrandMark {
    double scale = 1.0;
    double stroke = 0.08;      // the arcs' width, as a share of the side
    double outerRadius = 0.41; // as a share of the side

    void draw(QPainter& p, double s, const QColor& color, QPointF centre) const;
};

} // namespace skyvane
