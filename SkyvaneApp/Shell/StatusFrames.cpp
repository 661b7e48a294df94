#include "SkyvaneApp/Shell/StatusFrames.h"

#include "SkyvaneApp/Shell/AppAssets.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace skyvane {

namespace {

const QColor kSystemRed(255, 59, 48);

// Draws a picture the first time a size is asked for and keeps what it drew. A tray asks for one
// size or a few, so drawing every size and scale up front only costs memory, and from 96 px rows
// up Qt's painter hands the work to its thread pool, which stays.
class DrawnIconEngine : public QIconEngine {
public:
    using Draw = std::function<QImage(int pixels, int scale)>;
    explicit DrawnIconEngine(Draw draw) : m_draw(std::move(draw)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int pixels = std::max(1, std::min(size.width(), size.height()));
        const int times = std::max(1, qRound(scale));
        QPixmap& drawn = m_drawn[{pixels, times}];
        if (drawn.isNull()) {
            QImage image = m_draw(pixels, times);
            image.setDevicePixelRatio(times);
            drawn = QPixmap::fromImage(std::move(image));
        }
        return drawn;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : StatusFrames::kSizes)
            sizes.push_back(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("DrawnIconEngine"); }

private:
    Draw m_draw;
    std::map<std::pair<int, int>, QPixmap> m_drawn; // by device pixels and scale
};

// `draw(pixels, scale)` as an icon, drawn at each size asked for.
template <class Draw> QIcon atEverySize(bool mask, Draw draw) {
    QIcon icon(new DrawnIconEngine(std::move(draw)));
    icon.setIsMask(mask);
    return icon;
}

QImage blank(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The glyph at `pixels`, scaled down from its larger picture (area-averaged, so thin strokes stay).
QImage shapeAt(const QImage& glyph, int pixels) {
    if (glyph.isNull())
        return blank(pixels);
    return glyph.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pixels of `icon` drawn for exactly `pixels` at `scale`.
QImage exactly(const QIcon& icon, int pixels, int scale) {
    QImage image = icon.pixmap(QSize(pixels / scale, pixels / scale), scale).toImage();
    image.setDevicePixelRatio(1);
    if (image.size() != QSize(pixels, pixels))
        image = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage recoloured(const QImage& shape, const QColor& color) {
    QImage out = shape;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), color);
    return out;
}

// The tray's own colour. macOS tints masks itself; elsewhere nothing does and the panel's colour is
// unknown, so the glyph is drawn light inside a dark outline about half a stroke wide (one pixel at
// the small sizes): the outline reads on a light panel, the light inside on a dark one.
QImage inTrayColour(const QImage& shape) {
#ifdef Q_OS_MACOS
    return shape;
#else
    const int rim = std::max(1, qRound(shape.width() / 24.0));
    QImage out = blank(shape.width());
    QPainter p(&out);
    const QImage dark = recoloured(shape, QColor(28, 28, 30));
    for (int dy = -rim; dy <= rim; ++dy)
        for (int dx = -rim; dx <= rim; ++dx)
            if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= rim * rim + 1)
                p.drawImage(dx, dy, dark);
    p.drawImage(0, 0, recoloured(shape, QColor(248, 248, 250)));
    return out;
#endif
}

std::vector<double> readOpacities(bool checking) {
    QFile file(AppAssets::path(checking ? QStringLiteral("Animations/menu-bar-checking-pulse.json")
                                        : QStringLiteral("Animations/menu-bar-live-pulse.json")));
    return StatusFrames::opacities(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void drawBadge(QImage& image, int scale, const QString& text) {
    const double side = image.width();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(side * 0.36, side * 0.36, side * 0.64, side * 0.64);
    p.setPen(QPen(Qt::white, scale));
    p.setBrush(QColor(28, 28, 30));
    const QRectF inside = badge.adjusted(scale / 2.0, scale / 2.0, -scale / 2.0, -scale / 2.0);
    p.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(1, qRound(badge.height() * 0.7)));
    // Long counts shrink to stay inside the badge.
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > badge.width() * 0.8)
        font.setPixelSize(std::max(5 * scale, qRound(font.pixelSize() * badge.width() * 0.8 / width)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

} // namespace

std::vector<double> StatusFrames::opacities(const QByteArray& json) {
    const std::vector<double> defaults{0.55, 0.8, 1.0, 0.8};
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray() || doc.array().size() != kFrameCount)
        return defaults;
    std::vector<double> values;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isDouble())
            return defaults;
        values.push_back(v.toDouble());
    }
    return values;
}

QImage StatusFrames::glyph() {
    return AppAssets::original(QStringLiteral("MenuBar/status"));
}

namespace {

// Where a frame's glyph comes from when a size is first drawn: the built-in picture is read again
// then rather than kept, since the tray asks for a size or two once.
using GlyphSource = std::function<QImage()>;

QIcon idleFrom(GlyphSource glyph) {
    return atEverySize(
        true, [glyph = std::move(glyph)](int pixels, int) { return inTrayColour(shapeAt(glyph(), pixels)); });
}

QList<QIcon> framesFrom(bool checking, const GlyphSource& glyph, const std::vector<double>& opacities) {
    QList<QIcon> frames;
    for (double opacity : opacities) {
        frames.push_back(atEverySize(checking, [glyph, opacity, checking](int pixels, int) {
            const QImage shape = shapeAt(glyph(), pixels);
            QImage frame = blank(pixels);
            QPainter p(&frame);
            p.setOpacity(std::clamp(opacity, 0.4, 1.0));
            p.drawImage(0, 0, checking ? inTrayColour(shape) : shape);
            if (!checking) {
                p.setOpacity(1.0);
                p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                p.fillRect(frame.rect(), kSystemRed);
            }
            return frame;
        }));
    }
    return frames;
}

} // namespace

QIcon StatusFrames::idle() {
    return idleFrom(&StatusFrames::glyph);
}

QIcon StatusFrames::idle(const QImage& glyph) {
    return idleFrom([glyph] { return glyph; });
}

QList<QIcon> StatusFrames::make(bool checking) {
    return framesFrom(checking, &StatusFrames::glyph, readOpacities(checking));
}

QList<QIcon> StatusFrames::make(bool checking, const QImage& glyph, const std::vector<double>& opacities) {
    return framesFrom(
        checking, [glyph] { return glyph; }, opacities);
}

QString StatusFrames::countText(int count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QIcon StatusFrames::withCount(const QIcon& frame, int count) {
    const QString text = countText(count);
    return atEverySize(false, [frame, text](int pixels, int scale) {
        QImage image = exactly(frame, pixels, scale);
        drawBadge(image, scale, text);
        return image;
    });
}

} // namespace skyvane
