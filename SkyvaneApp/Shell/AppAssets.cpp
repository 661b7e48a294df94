/*
 * Builds resource paths and loads the compiled-in pictures from them. Window icons take
 * ready-drawn files for each size, while other icons are scaled from a single picture.
 */
#include "AppAssets.h"

#include <QImage>
#include <QPixmap>

namespace skyvane {

QString AppAssets::path(const QString& relative) { return QStringLiteral(":/Assets/") + relative; }

QImage AppAssets::original(const QString& name) {
    return QImage(path(name + QStringLiteral(".png")));
}

const QList<int>& AppAssets::applicationIconSizes() {
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QIcon AppAssets::applicationIcon() {
    QIcon icon;
    for (int size : applicationIconSizes())
        icon.addFile(QStringLiteral(":/hicolor/%1x%1/apps/com.mossgateapplications.skyvane.png").arg(size),
                     QSize(size, size));
    return icon;
}

QIcon AppAssets::image(const QString& name, int size) {
    // A size of zero or less becomes 1, so the pixmaps are never empty.
    const int points = qMax(size, 1);
    const QImage source(path(name + QStringLiteral(".png")));
    QIcon icon;
    // A size of 22 gives pixmaps of 22 and 44 pixels. The picture is stretched to a square
    // whatever its own proportions.
    for (int scale : {1, 2}) {
        QPixmap pixmap;
        if (source.isNull()) {
            pixmap = QPixmap(points * scale, points * scale);
            pixmap.fill(Qt::transparent);
        } else {
            pixmap = QPixmap::fromImage(source.scaled(points * scale, points * scale, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
        }
        // The pixel ratio makes the 44-pixel version count as 22 points rather than as a larger
        // icon.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    icon.setIsMask(name.startsWith(QStringLiteral("MenuBar/")));
    return icon;
}

} // namespace skyvane
