// Draws the plugin's pictures into the given Assets folder at build time:
// the key background, the fallback avatar and the host's icons.
#include "SkyvaneShared/Art/BrandMark.h"
#include "SkyvaneShared/Art/FallbackAvatarArt.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

const QColor kRed(255, 59, 48);

// size is both the picture's side in pixels and the s handed to draw, so one drawing serves every
// resolution. False when the file cannot be written.
bool save(const QString& path, int size, const std::function<void(QPainter&, double)>& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the mark alone leaves most of the square
    // unpainted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size);
    p.end();
    return image.save(path, "png");
}

void keyBackground(QPainter& p, double s) {
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor(34, 36, 44));
    g.setColorAt(1, QColor(12, 12, 16));
    p.fillRect(QRectF(0, 0, s, s), g);
}

void fallbackAvatar(QPainter& p, double s) {
    skyvane::FallbackAvatarArt{QColor(72, 76, 88), QColor(120, 126, 140)}.draw(p, s);
}

// The product's mark in red, a little finer than the application's.
void mark(QPainter& p, double s) {
    skyvane::BrandMark{.stroke = 0.07, .outerRadius = 0.40}.draw(p, s, kRed, {s / 2, s / 2});
}

// The background goes first: it fills the whole square and would cover the mark.
void keyImage(QPainter& p, double s) {
    keyBackground(p, s);
    mark(p, s);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ASSETS_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    // QImage::save makes no folders, so they must exist before the first picture; one that could
    // not be made shows up as a failed save.
    for (const char* sub : {"Backgrounds", "Avatars", "Icons"})
        assets.mkpath(QString::fromLatin1(sub));
    bool ok = save(assets.filePath("Backgrounds/key.png"), 144, keyBackground) &&
              save(assets.filePath("Avatars/creator-fallback.png"), 120, fallbackAvatar);
    struct Icon {
        const char* name;
        int size;
        std::function<void(QPainter&, double)> draw;
    };
    const Icon icons[] = {
        {"plugin", 72, mark}, {"action", 20, mark}, {"category", 28, mark}, {"key", 72, keyImage}};
    for (const Icon& icon : icons) {
        const QString base = assets.filePath(QStringLiteral("Icons/") + QLatin1String(icon.name));
        // Once one save has failed, ok stays false and the remaining pictures are skipped, which
        // leaves those already written in place.
        ok = ok && save(base + ".png", icon.size, icon.draw) &&
             save(base + "@2x.png", icon.size * 2, icon.draw);
    }
    if (!ok) {
        std::fprintf(stderr, "Could not write the plugin pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
