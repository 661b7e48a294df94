#include "StatusFrames.h"

#include "AppAssets.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <algorithm>

namespace skyvane {

namespace {

constexpr int kPixels = StatusFrames::kPoints * 2; // two pixels per point
const QColor kSystemRed(255, 59, 48);

QImage pixels(const QIcon& icon) {
    QImage image(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawPixmap(QRect(0, 0, kPixels, kPixels), icon.pixmap(QSize(kPixels, kPixels), 1.0));
    return image;
}

QIcon icon(QImage image, bool mask) {
    image.setDevicePixelRatio(2);
    QIcon result(QPixmap::fromImage(image));
    result.setIsMask(mask);
    return result;
}

QImage recoloured(const QImage& shape, const QColor& color) {
    QImage out = shape;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), color);
    return out;
}

// The tray's own colour. macOS tints masks itself; elsewhere nothing does and the panel's colour is
// unknown, so the glyph is drawn light with a dark rim, readable on light and dark panels.
QImage inTrayColour(const QImage& shape) {
#ifdef Q_OS_MACOS
    return shape;
#else
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QImage rim = recoloured(shape, QColor(0, 0, 0, 150));
    for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawImage(offset, rim);
    p.drawImage(0, 0, recoloured(shape, QColor(242, 242, 247)));
    return out;
#endif
}

std::vector<double> readOpacities(bool checking) {
    QFile file(AppAssets::path(checking ? QStringLiteral("Animations/menu-bar-checking-pulse.json")
                                        : QStringLiteral("Animations/menu-bar-live-pulse.json")));
    return StatusFrames::opacities(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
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

QIcon StatusFrames::idle() {
    return icon(inTrayColour(pixels(AppAssets::image(QStringLiteral("MenuBar/status"), kPoints))), true);
}

QList<QIcon> StatusFrames::make(bool checking) {
    return make(checking, AppAssets::image(QStringLiteral("MenuBar/status"), kPoints), readOpacities(checking));
}

QList<QIcon> StatusFrames::make(bool checking, const QIcon& glyph, const std::vector<double>& opacities) {
    const QImage shape = pixels(glyph);
    QList<QIcon> frames;
    for (double opacity : opacities) {
        QImage frame(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setOpacity(std::clamp(opacity, 0.4, 1.0));
        p.drawImage(0, 0, checking ? inTrayColour(shape) : shape);
        if (!checking) {
            p.setOpacity(1.0);
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(frame.rect(), kSystemRed);
        }
        p.end();
        frames.push_back(icon(frame, checking));
    }
    return frames;
}

QIcon StatusFrames::withCount(const QIcon& frame, int count) {
    QImage image = pixels(frame);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::number(count);
    const QRectF badge(kPixels * 0.36, kPixels * 0.36, kPixels * 0.64, kPixels * 0.64);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(28, 28, 30));
    p.drawRoundedRect(badge.adjusted(1, 1, -1, -1), badge.height() / 2, badge.height() / 2);
    QFont font;
    font.setBold(true);
    font.setPixelSize(qRound(badge.height() * 0.7));
    // Long counts shrink to stay inside the badge.
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > badge.width() * 0.8)
        font.setPixelSize(qMax(6, qRound(font.pixelSize() * badge.width() * 0.8 / width)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
    p.end();
    return icon(image, false);
}

} // namespace skyvane
