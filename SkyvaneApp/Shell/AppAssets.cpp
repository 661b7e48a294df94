#include "AppAssets.h"

#include <QImage>
#include <QPixmap>

namespace skyvane {

QString AppAssets::path(const QString& relative) { return QStringLiteral(":/Assets/") + relative; }

QIcon AppAssets::image(const QString& name, int size) {
    const int points = qMax(size, 1);
    const QImage source(path(name + QStringLiteral(".png")));
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap;
        if (source.isNull()) {
            pixmap = QPixmap(points * scale, points * scale);
            pixmap.fill(Qt::transparent);
        } else {
            pixmap = QPixmap::fromImage(source.scaled(points * scale, points * scale, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
        }
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    icon.setIsMask(name.startsWith(QStringLiteral("MenuBar/")));
    return icon;
}

} // namespace skyvane
