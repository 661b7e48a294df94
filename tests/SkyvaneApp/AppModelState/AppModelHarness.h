#pragma once

#include "SkyvaneApp/AppModel/AppModel.h"
#include "tests/SkyvaneApp/Credentials/MemorySecretStore.h"
#include "tests/support/ScriptedPageReader.h"
#include "tests/support/ScriptedTransport.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace skyvane::test {

// The loop's timer, fired by the test.
class ManualTimer : public LoopTimer {
public:
    void schedule(double seconds, std::function<void()> fire) override;
    void cancel() override { m_fire = nullptr; }
    bool pending() const { return static_cast<bool>(m_fire); }
    double seconds() const { return m_seconds; }
    int scheduled() const { return m_scheduled; }
    void fire(); // runs the pending wake-up

private:
    std::function<void()> m_fire;
    double m_seconds = -1;
    int m_scheduled = 0;
};

// Records alerts; answers later on the event loop, with `failure` or `answer`; while `holdAnswers`
// is set, authorization requests wait in `heldAnswers` for the test to answer them.
class FakeNotificationCenter : public NotificationCenter {
public:
    std::vector<NotificationRequest> added;
    std::optional<QString> failure;
    Authorization answer{Authorization::Outcome::granted, {}};
    bool holdAnswers = false;
    std::vector<AuthorizationHandler> heldAnswers;
    int authorizationRequests = 0;
    NotificationCenterDelegate* delegate = nullptr;

    void setDelegate(NotificationCenterDelegate* d) override { delegate = d; }
    void requestAuthorization(AuthorizationHandler handler) override;
    void add(const NotificationRequest& request, CompletionHandler completion) override;
};

class FakeLoginItem : public LoginItem {
public:
    Status current = Status::notRegistered;
    Status afterRegister = Status::enabled;
    std::optional<std::string> failure;

    Status status() const override { return current; }
    void registerItem() override;
    void unregisterItem() override;
};

// Records links; with `failure` set, reports that failure (later) instead of opening.
class RecordingOpener : public UrlOpener {
public:
    std::optional<std::string> failure;
    bool open(const std::string& url) override;
    void openReporting(const std::string& url, OpenDone done) override;
    std::vector<std::string> opened() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

// A model over fakes, in a fresh data folder, with a clock the test moves.
class Harness {
public:
    Harness(); // also clears the model's settings
    ~Harness();

    AppModel& start();
    AppModel& model() { return *m_model; }
    void stop() { m_model.reset(); }

    std::filesystem::path trackingFile() const { return dir.path() / "tracking.json"; }
    std::filesystem::path stateFile() const { return dir.path() / "state.json"; }
    void save(const std::vector<Creator>& creators) const;
    std::vector<Creator> savedCreators() const;
    // Makes writes of the file fail: a non-empty folder in its place; unblock() undoes it.
    void block(const std::filesystem::path& file) const;
    void unblock(const std::filesystem::path& file) const;

    TimePoint now() const { return m_now.load(); }
    void advance(double seconds) { m_now.store(addSeconds(m_now.load(), seconds)); }

    // One loop turn: fires the timer and waits until the next one is scheduled and no pass runs.
    void turn();
    // Starts an action with a completion and waits for it.
    void await(const std::function<void(AppModel::Done)>& action);
    bool add(Platform platform, const std::string& handle, const std::string& name = "");

    TempDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
    ScriptedPageReader pages;
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<NotificationCenter> notifications; // set: used in place of `center`
    std::shared_ptr<SecretStore> secretStore;          // set: used in place of `secrets`
    std::shared_ptr<SessionEvents> sessionEvents;
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<Sleeper> sleeper;
    std::vector<std::string> arguments;
    std::string twitchClientID;
    std::vector<std::shared_ptr<const PlatformAdapter>> adapters;

private:
    std::atomic<TimePoint> m_now{fromEpochSeconds(1'800'000'000)};
    std::unique_ptr<AppModel> m_model;
};

// The process's one QCoreApplication, created on first use.
void ensureApp();
// Runs the event loop until pred holds; false once a generous safety limit passes.
bool waitUntil(const std::function<bool()>& pred);
// Runs the event loop for a while, long enough for work on its way to show.
void settle(int milliseconds = 200);

inline const std::string kService = AppModel::kVaultService;

Creator makeCreator(Platform platform, const std::string& handle, const std::string& name = "");
QString settingValue(const char* key);

} // namespace skyvane::test
