#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace skyvane {

// The desktop's "reduce motion" setting, read through the XDG desktop portal's Settings interface
// and followed as it changes: GNOME's org.gnome.desktop.interface enable-animations turned off,
// or KDE's AnimationDurationFactor 0. Without a portal, or with neither key, animations stay on.
// Reads without blocking: until the portal answers it reads as off. GUI thread.
class DesktopReducedMotion : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

    explicit DesktopReducedMotion(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    bool reduced() const;

signals:
    // The setting may have changed; read reduced() again.
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const char* group, const char* key);
    void take(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    std::optional<bool> m_gnomeAnimations;     // enable-animations
    std::optional<double> m_kdeDurationFactor; // AnimationDurationFactor
};

} // namespace skyvane
