/*
 * Shows alerts by asynchronous D-Bus calls and routes clicks back to the delegate. Adding an alert
 * takes two round trips: the server's capabilities first, then the Notify call, whose reply
 * carries the server's number for the alert. Two maps tie that number to the request and the
 * request's identifier to the number, so that a later alert can replace an earlier one and a
 * signal can be matched to its request. The maps are cleared together when the service changes
 * owner.
 */
#include "FreedesktopNotificationCenter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>

namespace skyvane {

namespace {

const QString kAppName = QStringLiteral("Skyvane");
const QString kDesktopEntry = QStringLiteral("com.mossgateapplications.skyvane");
// The icon's name in the hicolor theme, where the app installs it.
const QString kIconName = kDesktopEntry;
const QString kDefaultAction = QStringLiteral("default");
const QString kNoService = QStringLiteral("No notification service is running on your desktop.");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(FreedesktopNotificationCenter::kService,
                                          FreedesktopNotificationCenter::kPath,
                                          FreedesktopNotificationCenter::kInterface, method);
}

// Calls `done` with the finished reply on the center's thread; nothing once the center is gone.
template <class Reply, class Done>
void whenFinished(QObject* owner, const QDBusPendingCall& pending, Done done) {
    // The owner is both the watcher's parent and the connection's context, so destroying it drops
    // the pending callback. The watcher is the sender of this signal, hence deleteLater() rather
    // than delete.
    auto* watcher = new QDBusPendingCallWatcher(pending, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                         w->deleteLater();
                         done(Reply(*w));
                     });
}

// Queues the call so that a handler runs after its caller has returned, on the failure path as on
// the D-Bus path. It is dropped if the owner is destroyed first.
template <class Fn> void later(QObject* owner, Fn fn) {
    QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Naming the service makes the bus deliver only the signals of the name's current owner.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    // Fires when the service appears, vanishes or passes to another owner.
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotificationCenter::onServerChanged);
}

// Errors that suggest no server answered share one plain text. Others keep the server's own
// message, or the error's name when the message is empty, so the text is not blank for a named
// error.
QString FreedesktopNotificationCenter::failureText(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return kNoService;
    default:
        return error.message().isEmpty() ? error.name() : error.message();
    }
}

void FreedesktopNotificationCenter::requestAuthorization(AuthorizationHandler handler) {
    if (!m_bus.isConnected()) // no call can be made, and none would ever finish
        return later(this, [handler = std::move(handler)] { handler(false); });
    // The reply's content is ignored: any valid answer counts as granted. A reply whose types
    // differ from these four strings is an error too, and so counts as refused.
    whenFinished<QDBusPendingReply<QString, QString, QString, QString>>(
        this, m_bus.asyncCall(call(QStringLiteral("GetServerInformation"))),
        [handler = std::move(handler)](const auto& reply) { handler(!reply.isError()); });
}

// The request is captured by value because the reference may be gone by the time the capabilities
// arrive.
void FreedesktopNotificationCenter::add(const NotificationRequest& request, CompletionHandler completion) {
    if (!m_bus.isConnected())
        return later(this, [completion = std::move(completion)] { completion(kNoService); });
    // The body is escaped only for a server that reads markup, so it always shows as plain text.
    whenFinished<QDBusPendingReply<QStringList>>(
        this, m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))),
        [this, request, completion = std::move(completion)](const auto& reply) mutable {
            if (reply.isError())
                return completion(failureText(reply.error()));
            notify(request, reply.value().contains(QStringLiteral("body-markup")), std::move(completion));
        });
}

void FreedesktopNotificationCenter::notify(const NotificationRequest& request, bool bodyMarkup,
                                           CompletionHandler completion) {
    bool sound = request.content.sound;
    // The delegate can silence an alert but cannot add sound to a silent one, and it is not asked
    // at all when the content is silent.
    if (m_delegate)
        sound = sound && m_delegate->willPresent(request).sound;
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    if (!sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    const QString& body = request.content.body;
    QDBusMessage message = call(QStringLiteral("Notify"));
    // The number after the application name selects the alert to replace; 0 asks for a new one.
    // The action list pairs a key with its label, and -1 leaves the display time to the server.
    message << kAppName << m_idByIdentifier.value(request.identifier, 0u) << kIconName
            << request.content.title << (bodyMarkup ? body.toHtmlEscaped() : body)
            << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << -1;
    whenFinished<QDBusPendingReply<uint>>(
        this, m_bus.asyncCall(message),
        [this, request, completion = std::move(completion)](const auto& reply) {
            if (reply.isError())
                return completion(failureText(reply.error()));
            delivered(request, reply.value());
            completion(std::nullopt);
        });
}

// A replacement may come back under a new number. If an identifier had 7 and now gets 9, entry 7
// is dropped, so a late close signal for 7 finds nothing and cannot remove the mapping to 9.
void FreedesktopNotificationCenter::delivered(const NotificationRequest& request, uint id) {
    const uint previous = m_idByIdentifier.value(request.identifier, 0u);
    if (previous != 0 && previous != id)
        m_delivered.remove(previous);
    m_idByIdentifier.insert(request.identifier, id);
    m_delivered.insert(id, request);
}

// The server also reports clicks on other applications' alerts; numbers absent from the map are
// ignored. The entry stays after a click and goes when the alert closes.
void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const auto it = m_delivered.constFind(id);
    if (it == m_delivered.constEnd() || !m_delegate)
        return;
    m_delegate->didReceive(NotificationResponse{*it, actionKey}, [] {});
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint) {
    const auto it = m_delivered.find(id);
    if (it == m_delivered.end())
        return;
    // The identifier is read through the iterator, so this must come before the erase. Afterwards
    // the same identifier sends 0 and gets a new alert.
    m_idByIdentifier.remove(it->identifier);
    m_delivered.erase(it);
}

void FreedesktopNotificationCenter::onServerChanged() {
    // A new server numbers its alerts afresh: old numbers would name other applications' alerts.
    m_idByIdentifier.clear();
    m_delivered.clear();
}

} // namespace skyvane
