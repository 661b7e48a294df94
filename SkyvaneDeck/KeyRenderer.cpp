#include "SkyvaneDeck/KeyRenderer.h"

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

// Qt maps a PNG quality q to the zlib level (100 - q) * 9 / 91: 85 is level 1. A key image crosses
// a local socket and is decoded at once, so encoding speed counts, not size (level 1 is some 5 %
// larger than the default level 6, and several times faster).
constexpr int kPngQuality = 85;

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

// A key is opaque (drawn over black), so it is encoded without its alpha channel: the same pixels
// in three quarters of the bytes to filter and compress.
QByteArray encodeOpaque(const QImage& key) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kPngQuality);
    writer.write(key.convertToFormat(QImage::Format_RGB32));
    return png;
}

// Qt's raster engine hands every blend of 96 or more spans to its GUI thread pool and waits for
// it; for a shape on a 144-pixel key the hand-off costs several times the blend itself. Drawing
// such a shape in bands of rows keeps each blend below that, and a clip to whole rows leaves
// every pixel's coverage as it was.
constexpr int kBandRows = 12;

template <typename Draw> void drawInBands(QPainter& p, const QRectF& area, Draw&& draw) {
    const QRect rows = area.toAlignedRect();
    for (int y = rows.top(); y <= rows.bottom(); y += kBandRows) {
        p.save();
        p.setClipRect(QRect(0, y, KeyRenderer::kSize, kBandRows), Qt::IntersectClip);
        draw();
        p.restore();
    }
}

const QRectF kCircle = keyRect(42, 58, KeyRenderer::kAvatarSize, KeyRenderer::kAvatarSize);

// A picture of the circle's size is blended pixel for pixel, so bands change nothing; a scaled
// one is drawn whole, since its filtering may round a pixel differently at another split.
void drawAvatar(QPainter& p, const QImage& picture, bool live) {
    p.save();
    QPainterPath clip;
    clip.addEllipse(kCircle);
    p.setClipPath(clip);
    p.setOpacity(live ? 1.0 : 0.55);
    if (picture.size() == kCircle.size().toSize())
        drawInBands(p, kCircle, [&] { p.drawImage(kCircle, picture); });
    else
        p.drawImage(kCircle, picture);
    p.restore();
}

void drawBorder(QPainter& p, const QColor& colour) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 4));
    const QRectF border = keyRect(2, 2, 140, 140);
    drawInBands(p, QRectF(0, 0, KeyRenderer::kSize, KeyRenderer::kSize),
                [&] { p.drawRoundedRect(border, 10, 10); });
}

void setRenderHints(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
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
      m_frames(loadFrames(assets / "Animations" / "live-pulse.json")),
      m_base(kSize, kSize, QImage::Format_ARGB32_Premultiplied) {
    if (m_frames.empty())
        m_frames = {0.5, 0.75, 1.0, 0.75};
    m_base.fill(Qt::black);
    if (!m_background.isNull()) {
        QPainter p(&m_base);
        setRenderHints(p);
        p.drawImage(QRectF(0, 0, kSize, kSize), m_background);
    }
    if (!m_fallback.isNull()) {
        for (const bool live : {false, true}) {
            QImage& base = m_fallbackBase[live ? 1 : 0];
            base = m_base.copy();
            QPainter p(&base);
            setRenderHints(p);
            drawAvatar(p, m_fallback, live);
        }
    }
}

double KeyRenderer::pulseOpacity(int phase) const {
    const auto n = static_cast<long long>(m_frames.size());
    const auto index = ((static_cast<long long>(phase) % n) + n) % n;
    return std::clamp(m_frames[static_cast<size_t>(index)], 0.2, 1.0);
}

QByteArray KeyRenderer::render(const QString& name, const QString& platform, const QString& label, bool live,
                               int phase, const QImage* avatar) const {
    return encodeOpaque(draw(name, platform, label, live, phase, avatar));
}

QImage KeyRenderer::draw(const QString& name, const QString& platform, const QString& label, bool live,
                         int phase, const QImage* avatar) const {
    const bool hasAvatar = avatar && !avatar->isNull();
    // Every key starts from black under the background, and without a picture of its own also
    // from the fallback picture in the circle: the same for every such key, drawn once.
    QImage image = (hasAvatar || m_fallback.isNull()) ? m_base.copy() : m_fallbackBase[live ? 1 : 0].copy();
    {
        QPainter p(&image);
        setRenderHints(p);

        if (hasAvatar) {
            drawAvatar(p, *avatar, live);
        } else {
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

        if (live)
            drawBorder(p, badge);
    }
    return image;
}

} // namespace skyvane
