#include "SkyvaneApp/Desktop/LogindSessionEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace skyvane {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActive = QStringLiteral("Active");
// Start-up waits at most this long for each of logind's answers.
constexpr int kStartTimeoutMs = 2000;

} // namespace

LogindSessionEvents::LogindSessionEvents(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value())
        return;
    m_wakeWatched = m_bus.connect(kService, kManagerPath, kManagerInterface,
                                  QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    watchSession();
}

void LogindSessionEvents::watchSession() {
    QDBusMessage find = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                       QStringLiteral("GetSession"));
    find << QStringLiteral("auto"); // this process's session, else the user's graphical one
    const QDBusReply<QDBusObjectPath> session = m_bus.call(find, QDBus::Block, kStartTimeoutMs);
    if (!session.isValid())
        return;
    const QString path = session.value().path();
    // Subscribed before the first read, so a change in between is not missed.
    m_sessionWatched = m_bus.connect(kService, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Get"));
    get << QString::fromLatin1(kSessionInterface) << kActive;
    const QDBusReply<QDBusVariant> active = m_bus.call(get, QDBus::Block, kStartTimeoutMs);
    if (active.isValid())
        m_active = active.value().variant().toBool();
}

bool LogindSessionEvents::addObserver(Event event, Observer observer) {
    if (event == Event::didWake && m_wakeWatched) {
        m_wakeObservers.push_back(std::move(observer));
        return true;
    }
    if (event == Event::sessionDidBecomeActive && m_sessionWatched) {
        m_sessionObservers.push_back(std::move(observer));
        return true;
    }
    return false;
}

void LogindSessionEvents::onPrepareForSleep(bool start) {
    if (!start)
        notifyAll(m_wakeObservers);
}

void LogindSessionEvents::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList&) {
    const auto it = changed.constFind(kActive);
    if (interface != QLatin1String(kSessionInterface) || it == changed.constEnd())
        return;
    const bool active = it->toBool();
    const bool turnedActive = active && m_active != true;
    m_active = active;
    if (turnedActive)
        notifyAll(m_sessionObservers);
}

void LogindSessionEvents::notifyAll(const std::vector<Observer>& observers) {
    const auto copy = observers; // an observer may add observers
    for (const auto& observer : copy)
        observer();
}

} // namespace skyvane
