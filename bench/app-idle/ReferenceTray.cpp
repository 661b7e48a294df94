// The least a Qt tray program can be: one tray icon with a drawn 18-point glyph and a menu with
// Quit, nothing else. The app's idle cost is measured against this.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap glyph(36, 36);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 28, 28));
    }
    glyph.setDevicePixelRatio(2);

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QSystemTrayIcon item{QIcon(glyph)};
    item.setToolTip(QStringLiteral("Reference tray"));
    item.setContextMenu(&menu);
    item.show();
    return QApplication::exec();
}
