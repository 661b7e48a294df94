#include "SkyvaneApp/Shell/AppAssets.h"

#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace skyvane {

namespace {

// Draws the picture from its file each time a size is asked for and keeps nothing: the application
// icon alone would hold 1.4 MB of pixels for windows a tray app seldom shows. A picture drawn in
// several sizes is read from the smallest file at least as large as asked, else the largest.
class AssetIconEngine : public QIconEngine {
public:
    struct File {
        int side; // pixels; 0 for one file drawn at any size
        QString path;
    };

    AssetIconEngine(QList<File> files, QList<QSize> sizes)
        : m_files(std::move(files)), m_sizes(std::move(sizes)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QImageReader reader(fileFor(size));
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

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return m_sizes; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new AssetIconEngine(m_files, m_sizes); }
    QString key() const override { return QStringLiteral("AssetIconEngine"); }

private:
    QString fileFor(const QSize& size) const {
        const int side = qMax(size.width(), size.height());
        for (const File& file : m_files)
            if (file.side == 0 || file.side >= side)
                return file.path;
        return m_files.isEmpty() ? QString() : m_files.last().path;
    }

    QList<File> m_files; // by side, smallest first
    QList<QSize> m_sizes;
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
    QList<AssetIconEngine::File> files;
    QList<QSize> sizes;
    for (int size : applicationIconSizes()) {
        files.push_back(
            {size, QStringLiteral(":/hicolor/%1x%1/apps/com.mossgateapplications.skyvane.png").arg(size)});
        sizes.push_back(QSize(size, size));
    }
    return QIcon(new AssetIconEngine(std::move(files), std::move(sizes)));
}

QIcon AppAssets::image(const QString& name, int size) {
    const int points = qMax(size, 1);
    QIcon icon(new AssetIconEngine({{0, path(name + QStringLiteral(".png"))}},
                                   {QSize(points, points), QSize(2 * points, 2 * points)}));
    icon.setIsMask(name.startsWith(QStringLiteral("MenuBar/")));
    return icon;
}

} // namespace skyvane
