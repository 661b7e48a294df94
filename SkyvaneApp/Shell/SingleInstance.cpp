/*
 * Uses ownership of a bus name to decide which process stays. claim() runs claimOnce() up to
 * twice; each try either takes the name or calls Launch on its owner, where the slot turns the
 * call into a signal.
 */
#include "SkyvaneApp/Shell/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace skyvane {

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

SingleInstance::~SingleInstance() {
    // Set only when the name was won. The name goes before the object, the reverse of claiming, so
    // the name is not left pointing at a missing object.
    if (m_registered) {
        m_bus.unregisterService(QString::fromLatin1(kServiceName));
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments, QString* error) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return Claim::noBus;
    // A second try covers an owner that ended between the two steps.
    Claim claimed = Claim::noAnswer;
    // Each try has its own timeout, so an owner that stays silent through both can hold the caller
    // for 2 × 10 seconds.
    for (int attempt = 0; attempt < 2 && claimed == Claim::noAnswer; ++attempt)
        claimed = claimOnce(arguments, error);
    return claimed;
}

SingleInstance::Claim SingleInstance::claimOnce(const QStringList& arguments, QString* error) {
    const QString path = QString::fromLatin1(kObjectPath), service = QString::fromLatin1(kServiceName);
    // The object first, so a launch that finds the name always finds the object too.
    if (!m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots))
        return Claim::noBus;
    // Without queueing, a taken name is refused at once instead of passing to this process later,
    // when it may already have ended.
    const auto reply = m_bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Claim::first;
    }
    // Withdrawn so that the second try can register the same path again; registering an occupied
    // path fails.
    m_bus.unregisterObject(path);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kInterface),
                                                       QStringLiteral("Launch"));
    call << arguments;
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Claim::handedOver;
    if (error)
        *error = answer.errorMessage();
    return Claim::noAnswer;
}

// The bus reply follows this slot's return, so directly connected handlers have run before the
// caller sees its launch as handed over.
void SingleInstance::Launch(const QStringList& arguments) {
    emit launchRequested(arguments);
}

} // namespace skyvane
