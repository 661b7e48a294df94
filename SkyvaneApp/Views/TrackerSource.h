#pragma once

#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/CreatorSnapshot.h"
#include "SkyvaneCore/model/Platform.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace skyvane {

// What the popover reads from and asks of the application model. GUI thread only; the
// signals say which reads may have changed. Actions return at once; `done` runs later.
class TrackerSource : public QObject {
    Q_OBJECT

public:
    using AddDone = std::function<void(bool added)>;

    using QObject::QObject;

    virtual int liveCount() const = 0;
    virtual bool refreshing() const = 0;
    virtual std::vector<CreatorSnapshot> sortedCreators() const = 0;
    virtual QString message() const = 0; // null: no message
    virtual QString twitchClientID() const = 0;
    virtual bool twitchConnected() const = 0;
    virtual bool connecting() const = 0;
    virtual QString connectionMessage() const = 0;
    virtual bool platformAvailable(Platform platform) const = 0;
    // Why the saved creators could not be loaded (null: they were).
    virtual QString loadProblem() const { return {}; }

    virtual void refresh() = 0; // forced
    virtual void showSettings() = 0;
    virtual void open(const CreatorSnapshot& entry) = 0;
    virtual void toggleNotifications(const CreatorSnapshot& entry) = 0;
    virtual void remove(const Uuid& id) = 0;
    virtual void dismissMessage() = 0;
    virtual void connectTwitch(const QString& clientID) = 0;
    virtual void add(Platform platform, const QString& handle, const QString& name, AddDone done) = 0;
    virtual void checkAgain() {} // tries loading the saved creators again

signals:
    void creatorsChanged(); // liveCount and sortedCreators
    void messageChanged();
    void refreshingChanged();
    void connectionChanged(); // twitchConnected, connecting, connectionMessage
    void loadProblemChanged();
};

} // namespace skyvane
