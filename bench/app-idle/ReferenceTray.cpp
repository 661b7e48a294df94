// The least a Qt tray program can be: one tray icon with a drawn 18-point glyph and a menu with
// Quit, nothing else. The app's idle cost is measured against this. With --pulse it swaps between
// four pictures of the glyph every 0.4 s, as the app's icon does while a creator is live: what that
// swap alone costs through Qt's tray icon, beside the app's figures.
#include <QApplication>
#include <QList>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

QIcon glyph(double opacity) {
    QPixmap picture(36, 36);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 28, 28));
    }
    picture.setDevicePixelRatio(2);
    return QIcon(picture);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    QSystemTrayIcon item{glyph(1.0)};
    item.setToolTip(QStringLiteral("Reference tray"));
    item.setContextMenu(&menu);
    item.show();

    QList<QIcon> frames;
    QTimer pulse;
    int phase = 2;
    if (QApplication::arguments().contains(QStringLiteral("--pulse"))) {
        for (double opacity : {0.55, 0.8, 1.0, 0.8})
            frames.push_back(glyph(opacity));
        item.setIcon(frames[phase]);
        pulse.setTimerType(Qt::CoarseTimer);
        QObject::connect(&pulse, &QTimer::timeout, [&] {
            phase = (phase + 1) % static_cast<int>(frames.size());
            item.setIcon(frames[phase]);
        });
        pulse.start(400);
    }
    return QApplication::exec();
}
