#include "FallbackAvatar.h"

#include <QLinearGradient>
#include <QPainter>

namespace skyvane {

QPixmap FallbackAvatar::picture(int size) {
    QPixmap asset(QStringLiteral(":/Assets/Avatars/creator-fallback.png"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size, size);
    fill.setColorAt(0, QColor(0x9A, 0xA3, 0xAF));
    fill.setColorAt(1, QColor(0x5F, 0x68, 0x75));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(0, 0, size, size);
    return drawn;
}

} // namespace skyvane
