// Draws the tray application's pictures at build time into the given folder:
// Assets/AppIcon/app-icon.png, Assets/Avatars/creator-fallback.png, Assets/MenuBar/status.png,
// and the desktop icon in the sizes of the hicolor theme under hicolor/.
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

// The product's mark: a dot between two pairs of arcs, like a vane catching a signal.
void mark(QPainter& p, double s, const QColor& color, double cx, double cy, double scale,
          double stroke = 0.08) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(cx, cy), s * 0.13 * scale, s * 0.13 * scale);
    p.setPen(QPen(color, s * stroke * scale, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (double r : {0.27, 0.41}) {
        const double rr = s * r * scale;
        const QRectF arc(cx - rr, cy - rr, 2 * rr, 2 * rr);
        p.drawArc(arc, 30 * 16, 120 * 16);
        p.drawArc(arc, 210 * 16, 120 * 16);
    }
}

void appIcon(QPainter& p, double s) {
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, s * 0.2, s * 0.2);
    QLinearGradient g(0, tile.top(), 0, tile.bottom());
    g.setColorAt(0, QColor(44, 46, 56));
    g.setColorAt(1, QColor(14, 14, 18));
    p.fillPath(rounded, g);
    mark(p, s, kRed, s / 2, s / 2, 0.92);
}

// Dark enough everywhere that the white initial drawn over it reads (contrast above 4.5:1).
void fallbackAvatar(QPainter& p, double s) {
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, s, s));
    p.setClipPath(circle);
    p.fillRect(QRectF(0, 0, s, s), QColor(0x5A, 0x5A, 0x5E));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6E, 0x6E, 0x73));
    p.drawEllipse(QPointF(s / 2, s * 0.40), s * 0.18, s * 0.18);
    p.drawEllipse(QPointF(s / 2, s * 0.98), s * 0.36, s * 0.30);
}

// Black on transparent: only the shape counts; the tray recolours it. Drawn large, with room at
// the edges for the outline the tray adds, so no size clips it; strokes a little bolder than the
// icon's, to stay legible at 16 pixels.
void menuBarGlyph(QPainter& p, double s) {
    mark(p, s, Qt::black, s / 2, s / 2, 0.78, 0.1);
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
