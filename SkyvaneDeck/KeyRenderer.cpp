#include "KeyRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace skyvane {

namespace {

const QColor kRed(255, 59, 48);
const QColor kDarkGrey(85, 85, 85);
const QColor kLightGrey(170, 170, 170);

// The layout is given with the origin at the bottom-left; QPainter's is at the top-left.
QRectF keyRect(double x, double y, double w, double h) {
    return QRectF(x, KeyRenderer::kSize - y - h, w, h);
}

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

QFont semibold(int pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Centred on one line, the tail cut with an ellipsis when it does not fit.
void drawLine(QPainter& p, const QRectF& rect, const QString& text, int pixels, const QColor& colour) {
    const QFont font = semibold(pixels);
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

QImage loadImage(const std::filesystem::path& path) {
    QImage image(QString::fromStdString(path.string()));
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<double> loadFrames(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodePulseFrames(file.readAll());
}

} // namespace

std::vector<double> decodePulseFrames(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("opacityFrames")).isArray())
        return {};
    std::vector<double> frames;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("opacityFrames")).toArray()) {
        if (!v.isDouble())
            return {};
        frames.push_back(v.toDouble());
    }
    return frames;
}

KeyRenderer::KeyRenderer(const std::filesystem::path& assets)
    : m_background(loadImage(assets / "Backgrounds" / "key.png")),
      m_fallback(loadImage(assets / "Avatars" / "creator-fallback.png")),
      m_frames(loadFrames(assets / "Animations" / "live-pulse.json")) {
    if (m_frames.empty())
        m_frames = {0.5, 0.75, 1.0, 0.75};
}

double KeyRenderer::pulseOpacity(int phase) const {
    const auto n = static_cast<long long>(m_frames.size());
    const auto index = ((static_cast<long long>(phase) % n) + n) % n;
    return std::clamp(m_frames[static_cast<size_t>(index)], 0.2, 1.0);
}

QByteArray KeyRenderer::render(const QString& name, const QString& platform, const QString& label, bool live,
                               int phase, const QImage* avatar) const {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (!m_background.isNull())
            p.drawImage(QRectF(0, 0, kSize, kSize), m_background);

        const QRectF circle = keyRect(42, 58, kAvatarSize, kAvatarSize);
        const QImage* picture = avatar && !avatar->isNull() ? avatar : (m_fallback.isNull() ? nullptr : &m_fallback);
        if (picture) {
            p.save();
            QPainterPath clip;
            clip.addEllipse(circle);
            p.setClipPath(clip);
            p.setOpacity(live ? 1.0 : 0.55);
            p.drawImage(circle, *picture);
            p.restore();
        }
        if (!avatar || avatar->isNull()) {
            const QString initial = firstGrapheme(name).toUpper();
            if (!initial.isEmpty())
                drawLine(p, keyRect(6, 73, 132, 29), initial, 24, Qt::white);
        }
        drawLine(p, keyRect(6, 34, 132, 20), name, 15, Qt::white);
        drawLine(p, keyRect(6, 16, 132, 15), platform, 10, kLightGrey);

        QColor badge = kDarkGrey;
        if (live) {
            badge = kRed;
            badge.setAlphaF(static_cast<float>(pulseOpacity(phase)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(badge);
        p.drawRoundedRect(keyRect(6, 120, 132, 21), 5, 5);

        const int labelSize = graphemeCount(label) <= 12 ? 12 : 9;
        drawLine(p, keyRect(6, 123, 132, labelSize + 5), label, labelSize, Qt::white);

        if (live) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(badge, 4));
            p.drawRoundedRect(keyRect(2, 2, 140, 140), 10, 10);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return png;
}

} // namespace skyvane
