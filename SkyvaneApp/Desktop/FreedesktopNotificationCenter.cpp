/*
 * Shows alerts through the desktop's notification service over D-Bus without blocking, and turns
 * its click signals into delegate calls. add asks what the server can do, notify sends the alert,
 * and delivered records the number the server gave it. m_idByIdentifier leads from a request's
 * identifier to its latest server and number, for replacing; m_delivered leads from server and
 * number back to the request, for clicks, and can outlast the run in its file. The two are updated
 * together when an alert is shown or closed and when the server changes.
 */
#include "SkyvaneApp/Desktop/FreedesktopNotificationCenter.h"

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
const QString kDefaultAction = QStringLiteral("default");
const QString kNoService = QStringLiteral("No notification service is running on your desktop.");
const QString kNoAnswer = QStringLiteral("The desktop\u2019s notification service did not answer.");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(FreedesktopNotificationCenter::kService,
                                          FreedesktopNotificationCenter::kPath,
                                          FreedesktopNotificationCenter::kInterface, method);
}

// Calls `done` with the finished reply on the center's thread; nothing once the center is gone.
template <class Reply, class Done>
void whenFinished(QObject* owner, const QDBusPendingCall& pending, Done done) {
    // The owner is both the watcher's parent and the connection's context; that is what stops
    // `done` from running on captured pointers after the owner is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(pending, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                         w->deleteLater();
                         // The reply's service is the unique bus name of the server that answered,
                         // the same form in which signals name their sender, so numbers stored
                         // from replies match later clicks.
                         done(Reply(*w), w->reply().service());
                     });
}

// Queued, so a handler runs after the caller has returned, just as it does when a real reply comes
// in.
template <class Fn> void later(QObject* owner, Fn fn) {
    QMetaObject::invokeMethod(owner, std::move(fn), Qt::QueuedConnection);
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus)
    : FreedesktopNotificationCenter(std::move(bus), Options{}) {}

// m_delivered is built from m_options because the parameter has been moved from by then, so
// m_options has to be declared before it. Stored alerts are loaded before the signals are
// connected, and a click on an alert from an earlier run can be matched.
FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, Options options,
                                                             QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_options(std::move(options)),
      m_delivered(m_options.deliveredFile, m_options.now) {
    // Naming the service makes the bus deliver only the signals of the name's current owner.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // Covers the service starting, stopping and passing from one server to another.
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotificationCenter::onServerChanged);
}

// Sorts errors into a server that is too slow and one that is not there, each with a fixed text.
// Anything else shows the bus's own message, or the error name when that is empty.
QString FreedesktopNotificationCenter::failureText(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return kNoAnswer;
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return kNoService;
    default:
        return error.message().isEmpty() ? error.name() : error.message();
    }
}

// There is no permission to ask for here, so a harmless query stands in: an answer counts as
// granted, a refusal by the bus as denied, and anything else as failed with a text. The content of
// the answer is not used.
void FreedesktopNotificationCenter::requestAuthorization(AuthorizationHandler handler) {
    if (!m_bus.isConnected()) // no call can be made, and none would ever finish
        return later(this, [handler = std::move(handler)] {
            handler({Authorization::Outcome::failed, kNoService});
        });
    whenFinished<QDBusPendingReply<QString, QString, QString, QString>>(
        this, m_bus.asyncCall(call(QStringLiteral("GetServerInformation")), m_options.callTimeoutMs),
        [handler = std::move(handler)](const auto& reply, const QString&) {
            if (!reply.isError())
                return handler({Authorization::Outcome::granted, {}});
            if (reply.error().type() == QDBusError::AccessDenied)
                return handler({Authorization::Outcome::denied, {}});
            handler({Authorization::Outcome::failed, failureText(reply.error())});
        });
}

// Runs two calls in a row, and completion hears once: the text of the first failure, or nullopt
// after the alert is recorded. The request is captured by value, as the caller's may be gone
// before the replies come. Capabilities are asked for each alert, so the answer does not go stale
// when the server changes.
void FreedesktopNotificationCenter::add(const NotificationRequest& request, CompletionHandler completion) {
    if (!m_bus.isConnected())
        return later(this, [completion = std::move(completion)] { completion(kNoService); });
    // The body is escaped only for a server that reads markup, so it always shows as plain text.
    whenFinished<QDBusPendingReply<QStringList>>(
        this, m_bus.asyncCall(call(QStringLiteral("GetCapabilities")), m_options.callTimeoutMs),
        [this, request, completion = std::move(completion)](const auto& reply, const QString&) mutable {
            if (reply.isError())
                return completion(failureText(reply.error()));
            notify(request, reply.value().contains(QStringLiteral("body-markup")), std::move(completion));
        });
}

void FreedesktopNotificationCenter::notify(const NotificationRequest& request, bool bodyMarkup,
                                           CompletionHandler completion) {
    // The delegate can silence an alert but cannot add sound to a request that has none.
    bool sound = request.content.sound;
    if (m_delegate)
        sound = sound && m_delegate->willPresent(request).sound;
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    // Servers that look the theme name up only in their own icon folders still find the file.
    if (!m_options.imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), m_options.imagePath);
    // Leaving the sound name out would still let the server play a sound of its own, so silence is
    // asked for explicitly.
    if (sound)
        hints.insert(QStringLiteral("sound-name"), QString::fromLatin1(kSoundName));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    const QString& body = request.content.body;
    // Replacing is only asked of the server that showed the earlier alert.
    const auto earlier = m_idByIdentifier.value(request.identifier);
    QDBusMessage message = call(QStringLiteral("Notify"));
    // The order and types must match the signature of Notify. Actions alternate key and label,
    // "default" being the key reported for a click on the alert itself, and the final -1 leaves
    // the expiry time to the server.
    message << kAppName << earlier.second << QString::fromLatin1(kAppIcon) << request.content.title
            << (bodyMarkup ? body.toHtmlEscaped() : body)
            << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << -1;
    whenFinished<QDBusPendingReply<uint>>(
        this, m_bus.asyncCall(message, m_options.callTimeoutMs),
        [this, request, completion = std::move(completion)](const auto& reply, const QString& server) {
            if (reply.isError())
                return completion(failureText(reply.error()));
            delivered(request, server, reply.value());
            completion(std::nullopt);
        });
}

// If the server gave a new number instead of reusing the old, say 9 after 7, the record for 7 is
// dropped so that one identifier does not pile up entries. With the same number, the insert below
// overwrites in place.
void FreedesktopNotificationCenter::delivered(const NotificationRequest& request, const QString& server,
                                              uint id) {
    const auto previous = m_idByIdentifier.value(request.identifier);
    if (previous.second != 0 && previous != qMakePair(server, id))
        m_delivered.remove(previous.first, previous.second);
    m_idByIdentifier.insert(request.identifier, {server, id});
    m_delivered.insert(server, id, request);
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey,
                                                    const QDBusMessage& signal) {
    if (!m_delegate)
        return;
    // The signal also reports other applications' alerts; their numbers are not on record under
    // this sender and are ignored. The record stays after a click and goes when the alert closes.
    if (auto request = m_delivered.find(signal.service(), id))
        m_delegate->didReceive(NotificationResponse{*request, actionKey}, [] {});
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint, const QDBusMessage& signal) {
    const QString server = signal.service();
    // The lookup has to come before the removal, since it supplies the identifier.
    if (const auto request = m_delivered.find(server, id)) {
        // Alert 7 may have been loaded from the file and its identifier shown again since as 9;
        // closing 7 must then leave the link to 9 alone.
        if (m_idByIdentifier.value(request->identifier) == qMakePair(server, id))
            m_idByIdentifier.remove(request->identifier);
    }
    m_delivered.remove(server, id);
}

void FreedesktopNotificationCenter::onServerChanged(const QString&, const QString& oldOwner, const QString&) {
    // A new server numbers its alerts afresh: old numbers would name other applications' alerts.
    m_idByIdentifier.clear();
    // An empty old owner means the service has just appeared, so no server has gone whose alerts
    // could be forgotten.
    if (!oldOwner.isEmpty())
        m_delivered.forgetServer(oldOwner);
}

} // namespace skyvane
