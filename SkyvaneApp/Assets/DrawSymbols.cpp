// Draws the symbols the windows and the popover put on their buttons and beside their texts, at
// build time, into the given folder: Symbols/<name>-<points>.png and Symbols/<name>-<points>@2x.png,
// at the points each is shown at. One hand, one stroke weight: the desktop's icon theme may have
// none of them, or ones of unrelated styles. Drawn in white on transparent; the app colours them.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, double)>;

// The width follows the picture's size, so the weight looks the same at each scale: 1.76 pixels at
// 16 and 4.4 at 40.
QPen stroke(double s) {
    return QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void add(QPainter& p, double s) {
    p.setPen(stroke(s));
    p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
    p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
}

void done(QPainter& p, double s) {
    p.setPen(stroke(s));
    const QPointF tick[] = {{s * 0.2, s * 0.53}, {s * 0.42, s * 0.74}, {s * 0.8, s * 0.28}};
    p.drawPolyline(tick, 3);
}

void refresh(QPainter& p, double s) {
    p.setPen(stroke(s));
    const QRectF ring(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    // QPainter counts angles in sixteenths of a degree, counterclockwise from three o'clock. The
    // arc runs from 60 to 350 degrees and leaves a gap of 70.
    p.drawArc(ring, 60 * 16, 290 * 16); // open at the upper right
    // The arrowhead at the arc's start, pointing along it.
    const double a = qDegreesToRadians(60.0);
    // The sine is subtracted because y grows downwards in the image while the arc's angles grow
    // upwards. At 60 degrees the point is about (0.65, 0.24) of the size, on the ring's radius of
    // 0.3.
    const QPointF tip(s * 0.5 + s * 0.3 * std::cos(a), s * 0.5 - s * 0.3 * std::sin(a));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPointF head[] = {tip + QPointF(s * 0.16, s * 0.02), tip + QPointF(-s * 0.06, -s * 0.14),
                            tip + QPointF(-s * 0.02, s * 0.14)};
    p.drawPolygon(head, 3);
}

void settings(QPainter& p, double s) {
    QPainterPath gear;
    const QPointF c(s * 0.5, s * 0.5);
    const int teeth = 8;
    // Four points make one tooth, 11.25 degrees apart: points 0 and 1 lie on the outer radius, 2
    // and 3 on the inner one, and point 4 starts the next tooth. A different tooth count needs no
    // other change here.
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = 2 * M_PI * i / (teeth * 4);
        const double r = (i % 4 == 0 || i % 4 == 1) ? s * 0.44 : s * 0.33;
        const QPointF at = c + QPointF(r * std::cos(angle), r * std::sin(angle));
        if (i == 0)
            gear.moveTo(at);
        else
            gear.lineTo(at);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, s * 0.14, s * 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The hole is cut out of the path, not painted over it, so its pixels stay transparent and do
    // not take the app's colour.
    p.drawPath(gear.subtracted(hole));
}

void alerts(QPainter& p, double s) {
    QPainterPath bell;
    bell.moveTo(s * 0.2, s * 0.72);
    bell.lineTo(s * 0.28, s * 0.62);
    bell.cubicTo(s * 0.28, s * 0.3, s * 0.34, s * 0.16, s * 0.5, s * 0.16);
    bell.cubicTo(s * 0.66, s * 0.16, s * 0.72, s * 0.3, s * 0.72, s * 0.62);
    bell.lineTo(s * 0.8, s * 0.72);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(bell);
    // The clapper's top is at 0.73 of the size and the bell's base at 0.72, so a thin gap keeps
    // the two shapes apart.
    p.drawEllipse(QPointF(s * 0.5, s * 0.82), s * 0.09, s * 0.09);
}

void computer(QPainter& p, double s) {
    p.setPen(stroke(s));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(s * 0.14, s * 0.2, s * 0.72, s * 0.46), s * 0.06, s * 0.06);
    // The stand starts at 0.66, the lower edge of the screen (0.2 + 0.46); move both together.
    p.drawLine(QPointF(s * 0.5, s * 0.66), QPointF(s * 0.5, s * 0.8));
    p.drawLine(QPointF(s * 0.32, s * 0.82), QPointF(s * 0.68, s * 0.82));
}

void play(QPainter& p, double s) {
    p.setPen(stroke(s));
    p.setBrush(Qt::NoBrush);
    // With half the stroke added, the circle reaches 0.435 of the size from the centre, so the
    // picture's edge does not clip it.
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.38, s * 0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The corners average about 0.51 across, so the triangle looks centred in the circle although
    // its box, from 0.42 to 0.7, sits to the right.
    const QPointF triangle[] = {{s * 0.42, s * 0.33}, {s * 0.42, s * 0.67}, {s * 0.7, s * 0.5}};
    p.drawPolygon(triangle, 3);
}

bool save(const QString& path, int pixels, const Draw& draw) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, pixels);
    // The painter must let go of the image before it is saved. The folder must exist already,
    // since this function does not make it.
    p.end();
    return image.save(path, "png");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skyvane-symbols OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Symbols");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "skyvane-symbols: cannot make %s\n", qPrintable(out));
        return 1;
    }
    const std::pair<const char*, Draw> symbols[] = {
        {"add", add},       {"done", done},         {"refresh", refresh}, {"settings", settings},
        {"alerts", alerts}, {"computer", computer}, {"play", play}};
    for (const auto& [name, draw] : symbols)
        for (int points : {16, 20})
            for (int scale : {1, 2}) {
                const QString path = QStringLiteral("%1/%2-%3%4.png")
                                         .arg(out, QLatin1String(name))
                                         .arg(points)
                                         .arg(scale == 2 ? QStringLiteral("@2x") : QString());
                if (!save(path, points * scale, draw)) {
                    std::fprintf(stderr, "skyvane-symbols: cannot write %s\n", qPrintable(path));
                    return 1;
                }
            }
    return 0;
}
