/*
 * Asks the portal for two settings without waiting and listens for its change signal; both routes
 * end in take, which stores the value and emits changed only when the result of reduced() flips.
 * Each setting has its own optional, so one desktop's value never overwrites the other's, and an
 * unanswered one has no say.
 */
#include "SkyvaneApp/Desktop/DesktopReducedMotion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace skyvane {

namespace {

constexpr const char* kGnomeGroup = "org.gnome.desktop.interface";
constexpr const char* kGnomeKey = "enable-animations";
constexpr const char* kKdeGroup = "org.kde.kdeglobals.KDE";
constexpr const char* kKdeKey = "AnimationDurationFactor";

// Read answers a variant holding a variant (older portals) or the value itself.
QVariant unwrapped(QVariant value) {
    // Loops because the depth varies: a variant holding a variant holding false comes out as
    // false, and a plain value passes through as it is.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

DesktopReducedMotion::DesktopReducedMotion(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected())
        return;
    // Subscribing before the first reads means a change made while they are under way is still
    // heard.
    m_bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kGnomeGroup, kGnomeKey);
    read(kKdeGroup, kKdeKey);
}

// Just an exact 0 counts for the duration factor; 0.5 shortens animations but does not read as
// reduced.
bool DesktopReducedMotion::reduced() const {
    return (m_gnomeAnimations && !*m_gnomeAnimations) || (m_kdeDurationFactor && *m_kdeDurationFactor == 0.0);
}

void DesktopReducedMotion::read(const char* group, const char* key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                       QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(group) << QString::fromLatin1(key);
    // The watcher is a child of this object, so a reply that comes after destruction reaches
    // nobody.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, group = QString::fromLatin1(group), key = QString::fromLatin1(key)] {
                // Deferred, because the watcher is still emitting the signal that runs this code.
                watcher->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *watcher;
                if (reply.isValid()) // no portal, or no such key: the default stands
                    take(group, key, reply.value().variant());
            });
}

void DesktopReducedMotion::settingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    take(group, key, value.variant());
}

void DesktopReducedMotion::take(const QString& group, const QString& key, const QVariant& value) {
    const QVariant plain = unwrapped(value);
    // Must be taken before either member is written, or the comparison at the end could not see a
    // flip.
    const bool before = reduced();
    bool number = false;
    const double factor = plain.toDouble(&number); // a number, or its text
    // The GNOME value must be a real bool, while the KDE factor may also come as text, such as
    // "0". Other settings arrive through the same signal, and they and values of the wrong type
    // leave the state alone.
    if (group == QLatin1String(kGnomeGroup) && key == QLatin1String(kGnomeKey) &&
        plain.metaType() == QMetaType::fromType<bool>())
        m_gnomeAnimations = plain.toBool();
    else if (group == QLatin1String(kKdeGroup) && key == QLatin1String(kKdeKey) && number)
        m_kdeDurationFactor = factor;
    else
        return;
    if (reduced() != before)
        emit changed();
}

} // namespace skyvane
