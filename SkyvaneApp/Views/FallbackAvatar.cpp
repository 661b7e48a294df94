/*
 * Yields a square pixmap of the requested size, scaled from the embedded resource image when that
 * loads and painted as a gradient disc otherwise.
 */
#include "SkyvaneApp/Views/FallbackAvatar.h"

#include <QLinearGradient>
#include <QPainter>

namespace skyvane {

QPixmap FallbackAvatar::picture(int size) {
    QPixmap asset(QStringLiteral(":/Assets/Avatars/creator-fallback.png"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawn(size);
}

QPixmap FallbackAvatar::drawn(int size) {
    QPixmap disc(size, size);
    // A new QPixmap starts with undefined pixels, so without this the corners around the circle
    // could show garbage.
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size, size);
    fill.setColorAt(0, QColor(0x6E, 0x6E, 0x73));
    fill.setColorAt(1, QColor(0x48, 0x48, 0x4C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(0, 0, size, size);
    return disc;
}

} // namespace skyvane
