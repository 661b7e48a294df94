#include "SkyvaneApp/Shell/AppAssets.h"

#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace skyvane {

namespace {

// Draws the picture from its file each time a size is asked for and keeps nothing: the application
// icon alone would hold 5 MB of pixels for windows a tray app seldom shows.
class AssetIconEngine : public QIconEngine {
public:
    AssetIconEngine(QString file, int points) : m_file(std::move(file)), m_points(points) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QImageReader reader(m_file);
        reader.setScaledSize(size);
        QImage image = reader.read();
        if (image.isNull()) {
            QPixmap empty(size);
            empty.fill(Qt::transparent);
            return empty;
        }
        return QPixmap::fromImage(std::move(image));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(m_points, m_points), QSize(2 * m_points, 2 * m_points)};
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new AssetIconEngine(m_file, m_points); }
    QString key() const override { return QStringLiteral("AssetIconEngine"); }

private:
    QString m_file;
    int m_points;
};

} // namespace

QString AppAssets::path(const QString& relative) {
    return QStringLiteral(":/Assets/") + relative;
}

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
    QIcon icon(new AssetIconEngine(path(name + QStringLiteral(".png")), qMax(size, 1)));
    icon.setIsMask(name.startsWith(QStringLiteral("MenuBar/")));
    return icon;
}

} // namespace skyvane
