/*
 * Turns white shapes from the compiled-in resources into icons of a requested colour. For each
 * size and scale it builds a path from the symbol's name, recolours that image and gathers the
 * results in one icon, which can also stand in for a desktop theme's icon.
 */
#include "SkyvaneApp/Views/Symbols.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace skyvane {

namespace {

const char* nameOf(Symbols::Symbol symbol) {
    switch (symbol) {
    case Symbols::Symbol::add:
        return "add";
    case Symbols::Symbol::done:
        return "done";
    case Symbols::Symbol::refresh:
        return "refresh";
    case Symbols::Symbol::settings:
        return "settings";
    case Symbols::Symbol::alerts:
        return "alerts";
    case Symbols::Symbol::computer:
        return "computer";
    case Symbols::Symbol::play:
        return "play";
    }
    return "add";
}

// The drawn shape (white) in `color`, keeping its coverage.
QPixmap tinted(const QString& path, const QColor& color, int scale) {
    QImage image(path);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn multiplies the fill's alpha by the image's, so soft edges survive and transparent
    // pixels stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

QIcon Symbols::icon(Symbol symbol, const QColor& color) {
    QIcon icon;
    for (int points : kSizes)
        for (int scale : {1, 2}) {
            const QString path = QStringLiteral(":/Symbols/%1-%2%3.png")
                                     .arg(QLatin1String(nameOf(symbol)))
                                     .arg(points)
                                     .arg(scale == 2 ? QStringLiteral("@2x") : QString());
            const QPixmap pixmap = tinted(path, color, scale);
            // An image that does not load is left out; the other sizes still serve.
            if (!pixmap.isNull())
                icon.addPixmap(pixmap);
        }
    return icon;
}

QIcon Symbols::themed(const char* themeName, Symbol symbol, const QColor& color) {
    return QIcon::fromTheme(QString::fromLatin1(themeName), icon(symbol, color));
}

} // namespace skyvane
