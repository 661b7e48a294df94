// Draws the tray application's pictures at build time into the given folder:
// Assets/AppIcon/app-icon.png, Assets/Avatars/creator-fallback.png, Assets/MenuBar/status.png,
// and the desktop icon in the sizes of the hicolor theme under hicolor/.
#include "SkyvaneShared/Art/BrandMark.h"
#include "SkyvaneShared/Art/FallbackAvatarArt.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

const QColor kRed(255, 59, 48);

using Draw = std::function<void(QPainter&, double)>;

bool save(const QString& path, int size, const Draw& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size);
    p.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "png");
}

void appIcon(QPainter& p, double s) {
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, s * 0.2, s * 0.2);
    QLinearGradient g(0, tile.top(), 0, tile.bottom());
    g.setColorAt(0, QColor(44, 46, 56));
    g.setColorAt(1, QColor(14, 14, 18));
    p.fillPath(rounded, g);
    skyvane::BrandMark{.scale = 0.92}.draw(p, s, kRed, {s / 2, s / 2});
}

// Dark enough everywhere that the white initial drawn over it reads (contrast above 4.5:1).
void fallbackAvatar(QPainter& p, double s) {
    skyvane::FallbackAvatarArt{QColor(0x5A, 0x5A, 0x5E), QColor(0x6E, 0x6E, 0x73), true}.draw(p, s);
}

// Black on transparent: only the shape counts; the tray recolours it. Drawn large, with room at
// the edges for the outline the tray adds, so no size clips it; strokes a little bolder than the
// icon's, to stay legible at 16 pixels.
void menuBarGlyph(QPainter& p, double s) {
    skyvane::BrandMark{.scale = 0.78, .stroke = 0.1}.draw(p, s, Qt::black, {s / 2, s / 2});
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = save(out.filePath("Assets/AppIcon/app-icon.png"), 1024, appIcon) &&
              save(out.filePath("Assets/Avatars/creator-fallback.png"), 176, fallbackAvatar) &&
              save(out.filePath("Assets/MenuBar/status.png"), 192, menuBarGlyph);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = QStringLiteral("hicolor/%1x%1/apps/").arg(size);
        ok = ok && save(out.filePath(dir + "com.mossgateapplications.skyvane.png"), size, appIcon);
    }
    if (!ok) {
        std::fprintf(stderr, "Could not write the application pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
