#pragma once

#include <QColor>

class QPainter;

namespace skyvane {

// The picture of a creator without an avatar: a head and shoulders in a lighter shade over a
// plain background, filling a square of side s, or the circle inside it when round.
struct FallbackAvatarArt {
    QColor background;
    QColor figure;
    bool round = false;

    void draw(QPainter& p, double s) const;
};

} // namespace skyvane
