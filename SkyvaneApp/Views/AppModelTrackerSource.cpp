/*
 * Passes the popover's questions and commands straight to the application model and turns the
 * model's change signals into the source's own. It keeps no copy of any value, so a listener that
 * reads a getter after a signal gets the model's current answer.
 */
#include "SkyvaneApp/Views/AppModelTrackerSource.h"

#include "SkyvaneApp/AppModel/AppModel.h"

namespace skyvane {

AppModelTrackerSource::AppModelTrackerSource(AppModel& model, QObject* parent)
    : TrackerSource(parent), m_model(model) {
    // Signals are connected to signals, so a change in the model reaches the source's listeners
    // without a slot between them.
    connect(&model, &AppModel::snapshotChanged, this, &TrackerSource::creatorsChanged);
    connect(&model, &AppModel::messageChanged, this, &TrackerSource::messageChanged);
    connect(&model, &AppModel::refreshingChanged, this, &TrackerSource::refreshingChanged);
    // Three model signals share connectionChanged, so a listener cannot tell which value changed
    // and should read all three again, as AddCreatorForm::updateControls does.
    connect(&model, &AppModel::twitchConnectedChanged, this, &TrackerSource::connectionChanged);
    connect(&model, &AppModel::connectingChanged, this, &TrackerSource::connectionChanged);
    connect(&model, &AppModel::connectionMessageChanged, this, &TrackerSource::connectionChanged);
    connect(&model, &AppModel::loadProblemChanged, this, &TrackerSource::loadProblemChanged);
}

int AppModelTrackerSource::liveCount() const {
    return m_model.liveCount();
}
bool AppModelTrackerSource::refreshing() const {
    return m_model.refreshing();
}
std::vector<CreatorSnapshot> AppModelTrackerSource::sortedCreators() const {
    return m_model.sortedCreators();
}
QString AppModelTrackerSource::message() const {
    return m_model.message();
}
QString AppModelTrackerSource::twitchClientID() const {
    return m_model.twitchClientID();
}
bool AppModelTrackerSource::twitchConnected() const {
    return m_model.twitchConnected();
}
bool AppModelTrackerSource::connecting() const {
    return m_model.connecting();
}
QString AppModelTrackerSource::connectionMessage() const {
    return m_model.connectionMessage();
}
bool AppModelTrackerSource::platformAvailable(Platform platform) const {
    return m_model.platformAvailable(platform);
}
QString AppModelTrackerSource::loadProblem() const {
    return m_model.loadProblem();
}
void AppModelTrackerSource::checkAgain() {
    m_model.checkAgain();
}

void AppModelTrackerSource::refresh() {
    // The argument is fixed, so each refresh asked for through this interface reaches the model
    // the same way.
    m_model.refresh(true);
}
void AppModelTrackerSource::showSettings() {
    m_model.showSettings();
}
void AppModelTrackerSource::open(const CreatorSnapshot& entry) {
    m_model.open(entry);
}
void AppModelTrackerSource::toggleNotifications(const CreatorSnapshot& entry) {
    m_model.toggleNotifications(entry);
}
void AppModelTrackerSource::remove(const Uuid& id) {
    m_model.remove(id);
}
void AppModelTrackerSource::dismissMessage() {
    m_model.dismissMessage();
}
void AppModelTrackerSource::connectTwitch(const QString& clientID) {
    m_model.connectTwitch(clientID);
}

// The callback is moved on to the model and never called here, so reporting the outcome is left to
// the model's add.
void AppModelTrackerSource::add(Platform platform, const QString& handle, const QString& name, AddDone done) {
    m_model.add(platform, handle, name, std::move(done));
}

} // namespace skyvane
