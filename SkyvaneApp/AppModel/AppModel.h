#pragma once

#include "SkyvaneApp/AppModel/LoopTimer.h"
#include "SkyvaneApp/AppModel/WindowPresenter.h"
#include "SkyvaneApp/Credentials/Sleeper.h"
#include "SkyvaneApp/Desktop/LoginItem.h"
#include "SkyvaneApp/Desktop/NotificationCenter.h"
#include "SkyvaneApp/Desktop/SecretStore.h"
#include "SkyvaneApp/Desktop/SessionEvents.h"
#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/http/HTTPTransport.h"
#include "SkyvaneCore/model/CreatorSnapshot.h"
#include "SkyvaneCore/model/CreatorValidation.h"
#include "SkyvaneCore/model/Platform.h"
#include "SkyvaneCore/model/Snapshot.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace skyvane {

class CreatorOrder;
class KeychainVault;
class LiveAlerts;
class LiveEngine;
class NotificationDelegate;
class TwitchAuth;
struct RefreshResult;
struct LoginTask;

// The one object the interface talks to: owns the live engine and its adapters, the Twitch
// sign-in, the vault and the notification delegate; publishes the watchlist's status, offers a
// refresh pass every 10 seconds and on wake, and posts one alert per live session.
// Lives on the GUI thread and is used there only. Blocking work (engine, secret store, network)
// runs on the model's own worker threads; results come back as queued calls. Completion callbacks
// run on the GUI thread. The destructor waits for running work and cancels a running sign-in.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(skyvane::Snapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(int liveCount READ liveCount NOTIFY snapshotChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged) // null: no message
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool twitchConnected READ twitchConnected NOTIFY twitchConnectedChanged)
    Q_PROPERTY(QString connectionMessage READ connectionMessage NOTIFY connectionMessageChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(bool whatnotExperiment READ whatnotExperiment NOTIFY whatnotExperimentChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(QString twitchClientID READ twitchClientID CONSTANT)
    // Why the saved creators could not be loaded (null: they were); stays until checkAgain() loads them.
    Q_PROPERTY(QString loadProblem READ loadProblem NOTIFY loadProblemChanged)

public:
    // What the model is built from. secrets, http, notifications, loginItem and urlOpener are
    // required. An empty dataDirectory means TrackingStore::standardDirectory(); null sessionEvents
    // means no wake observers, null loopTimer a Qt timer, null sleeper the real one.
    struct Services {
        std::filesystem::path dataDirectory;
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<const HTTPTransport> http;
        PageReader readPage;
        std::shared_ptr<NotificationCenter> notifications;
        std::shared_ptr<LoginItem> loginItem;
        std::shared_ptr<UrlOpener> urlOpener;
        std::shared_ptr<SessionEvents> sessionEvents;
        std::shared_ptr<LoopTimer> loopTimer;
        std::shared_ptr<Sleeper> sleeper;
        NowFunction now = systemNow;
        std::vector<std::string> arguments; // the process's command line
        std::string builtInTwitchClientID;  // the application's public Twitch client ID
        // Empty: the standard seven (Twitch, Whatnot, Poshmark, TikTok, Facebook, YouTube, Kick).
        std::vector<std::shared_ptr<const PlatformAdapter>> adapters;
    };

    using Done = std::function<void()>;
    using AddDone = std::function<void(bool added)>;

    static constexpr const char* kVaultService = "com.mossgateapplications.skyvane";
    static constexpr double kLoopSeconds = 10;

    // The application's single model over the real services, built on first use. For the entry only;
    // a non-null http replaces the real transport (the bench builds the app over loopback with it).
    static AppModel& shared(std::shared_ptr<const HTTPTransport> http = nullptr);
    // The Twitch client ID compiled into the application ("" when none).
    static std::string compiledTwitchClientID();

    explicit AppModel(Services services, QObject* parent = nullptr);
    ~AppModel() override;

    // Published state.
    const Snapshot& snapshot() const { return *m_snapshot; }
    // The transport every request of the app goes through, avatars included.
    const std::shared_ptr<const HTTPTransport>& http() const { return m_services.http; }
    QString message() const { return m_message; }
    bool refreshing() const { return m_refreshing; }
    bool twitchConnected() const { return m_twitchConnected; }
    QString connectionMessage() const { return m_connectionMessage; }
    bool connecting() const { return m_connecting; }
    bool whatnotExperiment() const { return m_whatnotExperiment; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    QString loadProblem() const { return m_loadProblem; }

    // Live entries with alerts on, removals in progress left out. Changes with snapshotChanged.
    int liveCount() const;
    // The popover's list: live first, then by name (case-insensitive, locale-aware), stable;
    // removals in progress left out. Changes with snapshotChanged.
    std::vector<CreatorSnapshot> sortedCreators() const;

    // Clears the message line (the views' dismiss).
    void dismissMessage();
    // Tries again to load the saved creators that could not be read, without a restart; `done`
    // once it has (and, when they loaded, after the first refresh).
    void checkAgain(Done done = {});

    // One refresh pass (forced: also platforms not yet due); `done` after its final result was
    // applied, or at once without an engine or while a pass started here runs.
    void refresh(bool force, Done done = {});

    // Watchlist actions; each reports its outcome in `message`.
    void add(Platform platform, const QString& handle, const QString& name, AddDone done = {});
    void remove(const Uuid& id, Done done = {});
    void toggleNotifications(const CreatorSnapshot& entry, Done done = {});
    void open(const CreatorSnapshot& entry);

    // Connections; Twitch progress goes to `connectionMessage`.
    void connectTwitch(const QString& clientID);
    void cancelTwitchSignIn();
    void disconnectTwitch(Done done = {});
    void importTwitch(const QString& clientID, const QString& token, Done done = {});
    void saveCredential(const QString& value, Platform platform, Done done = {});
    void saveFacebookCredential(const QString& token, const QString& pageID, Done done = {});

    // Settings, kept in QSettings("Mossgate Applications", "Skyvane").
    void setWhatnotExperiment(bool enabled, Done done = {});
    void setLaunchAtLogin(bool enabled);
    void setNotifications(bool enabled, Done done = {});

    QString twitchClientID() const;
    bool platformAvailable(Platform platform) const;

    // Windows, through the shell's presenter; nothing happens while none is installed.
    void setWindowPresenter(std::unique_ptr<WindowPresenter> presenter);
    void showWelcome();
    void closeWelcome();
    void showSettings();

signals:
    void snapshotChanged(); // the entries changed; a newer time alone is not announced
    void messageChanged();
    void refreshingChanged();
    void twitchConnectedChanged();
    void connectionMessageChanged();
    void connectingChanged();
    void whatnotExperimentChanged();
    void launchAtLoginChanged();
    void notificationsEnabledChanged();
    void loadProblemChanged();

private:
    // Start-up and loop (AppModel.cpp).
    // False when the saved creators cannot be read; the reason, after `retried` (a retry's own
    // words, else none), is then the load problem and the message.
    bool buildEngine(const QString& retried = {});
    bool engineOrSayWhy(); // false, with the reason in `message`, while there is no engine
    void observeWake();
    void loopTurn();
    void applyRefresh(RefreshResult result);
    void reportStorage(const std::optional<std::string>& error);

    // Setters that announce changes.
    void setSnapshot(Snapshot snapshot);
    void setSnapshot(SharedSnapshot snapshot); // shared with the engine, not copied
    void setMessage(const QString& text);
    void setRefreshing(bool value);
    void setTwitchConnected(bool value);
    void setConnectionMessage(const QString& text);
    void setConnecting(bool value);
    void setLaunchAtLoginValue(bool value);
    void setNotificationsValue(bool value);
    void setPending(const Uuid& id, bool pending);
    void setLoadProblem(const QString& text);

    // Actions (AppModelActions.cpp).
    void addValidated(Creator creator, CreatorValidation validation, std::optional<std::string> avatar,
                      AddDone done);
    void removeSaved(const Uuid& id, Done done);

    // Connections (AppModelConnections.cpp).
    void runSignIn(const std::shared_ptr<LoginTask>& task, const std::string& clientID);
    void finishSignIn(const std::shared_ptr<LoginTask>& task);
    void storeSecret(const std::string& account, const std::string& value, Platform platform, QString success,
                     Done done);
    void invalidateAndRefresh(Platform platform, Done done);
    void openLink(const std::string& url, std::function<void(QString failure)> failed);
    bool storeSetting(const char* key, bool value, bool previous);
    void authorizationAnswered(const Authorization& answer);

    // Runs `work` on a worker thread, then the continuation it returns on the GUI thread.
    // `work` must not throw.
    void inBackground(std::function<Done()> work);

    Services m_services;
    std::unique_ptr<CreatorOrder> m_order; // the popover's order, kept between calls
    SharedSnapshot m_snapshot;
    QString m_message;
    std::set<Uuid> m_pendingRemovals;
    std::optional<QString> m_lastStorageError;
    bool m_refreshing = false;
    bool m_twitchConnected = false;
    bool m_twitchChanged = false; // set by the connection actions; the start-up check then yields
    QString m_connectionMessage = QStringLiteral("");
    bool m_connecting = false;
    bool m_whatnotExperiment = false;
    // The same setting for the Whatnot adapter, which runs on the engine's threads.
    std::shared_ptr<std::atomic<bool>> m_checkLiveShows = std::make_shared<std::atomic<bool>>(false);
    bool m_launchAtLogin = false;
    bool m_notificationsEnabled = false;
    std::shared_ptr<TwitchAuth> m_auth;
    std::shared_ptr<KeychainVault> m_vault;
    std::shared_ptr<LiveEngine> m_engine;
    std::shared_ptr<LoginTask> m_loginTask;
    std::unique_ptr<NotificationDelegate> m_notificationDelegate;
    std::unique_ptr<WindowPresenter> m_windows;
    QString m_loadProblem;
    std::optional<QString> m_heartbeatError; // the "Could not share status" line last shown
    std::unique_ptr<LiveAlerts> m_alerts;
    int m_alertsChoice = 0; // counts setNotifications calls; the last one wins
    QThreadPool m_workers;
};

} // namespace skyvane

Q_DECLARE_METATYPE(skyvane::Snapshot)
