/*
 * Declares the adapter that lets views written against TrackerSource work on the application model
 * without knowing its type.
 */
#pragma once

#include "SkyvaneApp/Views/TrackerSource.h"

namespace skyvane {

// A forward declaration is enough for a reference, so including this header does not pull in the
// model's.
class AppModel;

// The popover's source over the application model, which must outlive it.
class AppModelTrackerSource : public TrackerSource {
    Q_OBJECT

public:
    // The parent, when given, owns this object in the usual Qt way; the model is only referred to
    // and never deleted here.
    explicit AppModelTrackerSource(AppModel& model, QObject* parent = nullptr);

    int liveCount() const override;
    bool refreshing() const override;
    std::vector<CreatorSnapshot> sortedCreators() const override;
    QString message() const override;
    QString twitchClientID() const override;
    bool twitchConnected() const override;
    bool connecting() const override;
    QString connectionMessage() const override;
    bool platformAvailable(Platform platform) const override;
    QString loadProblem() const override;

    void refresh() override;
    void showSettings() override;
    void open(const CreatorSnapshot& entry) override;
    void toggleNotifications(const CreatorSnapshot& entry) override;
    void remove(const Uuid& id) override;
    void dismissMessage() override;
    void connectTwitch(const QString& clientID) override;
    void add(Platform platform, const QString& handle, const QString& name, AddDone done) override;
    void checkAgain() override;

private:
    // The only state; the getters read through it on each call.
    AppModel& m_model;
};

} // namespace skyvane
