#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace skyvane {

// The application's pictures, compiled in as Qt resources under ":/Assets/". GUI thread.
class AppAssets {
public:
    AppAssets() = delete;

    // "Assets/" + name + ".png" at size × size points, with 1× and 2× pixels. Never fails: a missing
    // or unreadable file gives a transparent picture of that size. Names beginning with "MenuBar/"
    // are marked as masks (template images: drawn in the tray's own colour where the system can).
    static QIcon image(const QString& name, int size);

    // "Assets/" + name + ".png" at the size it was drawn; a null image when missing or unreadable.
    static QImage original(const QString& name);

    // The application's icon drawn at each size desktops show (16 to 512 pixels), for windows.
    static QIcon applicationIcon();
    static const QList<int>& applicationIconSizes();

    // The resource path of a file below "Assets/" (e.g. "Animations/menu-bar-live-pulse.json").
    static QString path(const QString& relative);
};

} // namespace skyvane
