#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace skyvane {

// One copy of the app per session. The first process owns the name "com.mossgateapplications.skyvane"
// on the session bus and takes the launches of later ones; a later process hands its arguments
// over and ends without building a model or touching a file. GUI thread.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mossgateapplications.skyvane.Application")
public:
    static constexpr const char* kServiceName = "com.mossgateapplications.skyvane";
    static constexpr const char* kObjectPath = "/com/mossgateapplications/skyvane";
    static constexpr const char* kInterface = "com.mossgateapplications.skyvane.Application";
    static constexpr int kHandOverTimeoutMs = 10'000;

    enum class Claim {
        first,      // this process owns the name and receives later launches
        handedOver, // another process owns it and took this launch
        noBus,      // no session bus: nothing to share, so this process runs on its own
        noAnswer,   // another process owns the name but did not take the launch
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Owns the name, or hands `arguments` to its owner. Blocks up to kHandOverTimeoutMs for an
    // answer; `error` gets the bus's text when the answer is noAnswer.
    Claim claim(const QStringList& arguments, QString* error = nullptr);

public slots:
    // Called over the bus by a later launch.
    Q_SCRIPTABLE void Launch(const QStringList& arguments);

signals:
    void launchRequested(const QStringList& arguments);

private:
    Claim claimOnce(const QStringList& arguments, QString* error);

    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace skyvane
