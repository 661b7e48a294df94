/*
 * Runs a real AppModel against fakes for the timer, notifications, login item and link opener,
 * with a clock the test moves by hand. A test sets the harness members first and then calls
 * start(), which hands them to a new model; replacing a member later does not reach that model.
 * Fakes that answer through a callback do so from the event loop, so results arrive only while
 * waitUntil, settle or a helper built on them runs it. Settings are shared by the whole process
 * and are cleared for each harness.
 */
#include "tests/SkyvaneApp/AppModelState/AppModelHarness.h"

#include "SkyvaneCore/store/TrackingStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace skyvane::test {

void ManualTimer::schedule(double seconds, std::function<void()> fire) {
    m_fire = std::move(fire);
    m_seconds = seconds;
    ++m_scheduled;
}

void ManualTimer::fire() {
    // The callback is moved out and the member cleared before the call, because a wake-up may
    // schedule the next one. Clearing afterwards would wipe out that new callback.
    auto fire = std::move(m_fire);
    m_fire = nullptr;
    ASSERT_TRUE(fire) << "no wake-up pending";
    fire();
}

void FakeNotificationCenter::requestAuthorization(AuthorizationHandler handler) {
    ++authorizationRequests;
    if (holdAnswers)
        return heldAnswers.push_back(std::move(handler));
    // Answers on a later turn of the event loop, never inside the call. The answer is copied now,
    // so changing it afterwards does not affect this request.
    QTimer::singleShot(0, [handler, a = answer] { handler(a); });
}

void FakeNotificationCenter::add(const NotificationRequest& request, CompletionHandler completion) {
    added.push_back(request);
    QTimer::singleShot(0, [completion, error = failure] { completion(error); });
}

void FakeLoginItem::registerItem() {
    if (failure)
        throw LoginItemError(*failure);
    current = afterRegister;
}

void FakeLoginItem::unregisterItem() {
    if (failure)
        throw LoginItemError(*failure);
    current = Status::notRegistered;
}

bool RecordingOpener::open(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_opened.push_back(url);
    return true;
}

void RecordingOpener::openReporting(const std::string& url, OpenDone done) {
    if (!failure)
        open(url);
    QTimer::singleShot(0, [done, f = failure] { done(f); });
}

std::vector<std::string> RecordingOpener::opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void ensureApp() {
    static int argc = 1;
    static char name[] = "SkyvaneAppModelStateTests";
    static char* argv[] = {name, nullptr};
    // Created at most once and never deleted, and left out if an application already exists. The
    // arguments are static because QCoreApplication keeps referring to them.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

bool waitUntil(const std::function<bool()>& pred) {
    const QDeadlineTimer limit(20000);
    while (!pred()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settle(int milliseconds) {
    const QDeadlineTimer limit(milliseconds);
    while (!limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Harness::Harness() {
    ensureApp();
    QSettings settings("Mossgate Applications", "Skyvane");
    settings.clear();
    settings.sync();
}

Harness::~Harness() {
    // The model goes first, while the members it depends on still exist: its clock, for one, reads
    // m_now through this harness.
    m_model.reset();
}

AppModel& Harness::start() {
    AppModel::Services services;
    services.dataDirectory = dir.path();
    services.secrets = secretStore ? secretStore : secrets;
    services.http = http;
    services.readPage = pages.reader();
    services.notifications = notifications ? notifications : center;
    services.sessionEvents = sessionEvents;
    services.loginItem = login;
    services.urlOpener = opener;
    services.loopTimer = timer;
    services.sleeper = sleeper;
    services.now = [this] { return m_now.load(); };
    services.arguments = arguments;
    services.builtInTwitchClientID = twitchClientID;
    services.adapters = adapters;
    m_model = std::make_unique<AppModel>(std::move(services));
    return *m_model;
}

void Harness::save(const std::vector<Creator>& creators) const {
    TrackingStore(dir.path()).save({creators, {}});
}

std::vector<Creator> Harness::savedCreators() const {
    return TrackingStore(dir.path()).load().creators;
}

void Harness::block(const std::filesystem::path& file) const {
    std::filesystem::remove(file);
    // A directory in the file's place makes writing fail even for a user whom file permissions do
    // not stop. The file inside keeps it from being removed or replaced as an empty directory.
    std::filesystem::create_directories(file);
    std::ofstream(file / "keep") << "x";
}

void Harness::unblock(const std::filesystem::path& file) const {
    std::filesystem::remove_all(file);
}

void Harness::turn() {
    // The count is taken before firing, so a pass is over only when it has scheduled a new wake-up
    // and is no longer refreshing. Either sign alone could come too early.
    const int before = timer->scheduled();
    timer->fire();
    ASSERT_TRUE(waitUntil([&] { return timer->scheduled() > before && !m_model->refreshing(); }));
}

void Harness::await(const std::function<void(AppModel::Done)>& action) {
    bool finished = false;
    action([&finished] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}

bool Harness::add(Platform platform, const std::string& handle, const std::string& name) {
    std::optional<bool> added;
    m_model->add(platform, QString::fromStdString(handle), QString::fromStdString(name),
                 [&added](bool ok) { added = ok; });
    EXPECT_TRUE(waitUntil([&] { return added.has_value(); }));
    return added.value_or(false);
}

Creator makeCreator(Platform platform, const std::string& handle, const std::string& name) {
    return Creator::create(Uuid::random(), platform, handle, name.empty() ? handle : name, true);
}

QString settingValue(const char* key) {
    return QSettings("Mossgate Applications", "Skyvane").value(key).toString();
}

} // namespace skyvane::test
