/*
 * Builds the live engine from the given services and keeps it turning. The constructor fills in
 * defaults, creates the credential, alert and engine objects in dependency order, then starts a
 * loop in which each finished turn schedules the next. Engine passes and heartbeats run on pool
 * workers; their results return as queued calls that update the members through the setters below.
 * Workers are handed copies or shared pointers taken on the GUI thread, so the members need no
 * lock, and the live-show setting that the Whatnot adapter reads is atomic.
 */
#include "SkyvaneApp/AppModel/AppModel.h"

#include "SkyvaneApp/AppModel/CreatorOrder.h"
#include "SkyvaneApp/AppModel/LiveAlerts.h"
#include "SkyvaneApp/AppModel/LoginTask.h"
#include "SkyvaneApp/AppModel/NotificationDelegate.h"
#include "SkyvaneApp/AppModel/QtLoopTimer.h"
#include "SkyvaneApp/AppModel/TikTokIntegration.h"
#include "SkyvaneApp/AppModel/WhatnotIntegration.h"
#include "SkyvaneApp/Credentials/CachedSecretStore.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "SkyvaneApp/Desktop/ShortTime.h"
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"
#include "SkyvaneCore/adapters/kick/KickAdapter.h"
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/UnsupportedAdapter.h"
#include "SkyvaneCore/store/TrackingStore.h"

#include <QPointer>
#include <QSettings>
#include <algorithm>

namespace skyvane {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The adapter each platform is checked with.
std::shared_ptr<const PlatformAdapter> adapterFor(Platform platform, const AppModel::Services& services,
                                                  const KeychainVault& vault,
                                                  const std::shared_ptr<TwitchAuth>& auth,
                                                  const std::shared_ptr<std::atomic<bool>>& checkLiveShows) {
    const auto& http = services.http;
    switch (platform) {
    case Platform::whatnot:
        // The setting is read through a shared atomic on every call, so a value stored later
        // reaches this adapter without building a new engine.
        return std::make_shared<WhatnotIntegration>(
            platform, checkInterval(platform),
            WhatnotIntegration::Services{
                .secrets = services.secrets,
                .http = http,
                .readPage = services.readPage,
                .checkLiveShows = [checkLiveShows] { return checkLiveShows->load(); }});
    case Platform::poshmark:
        return std::make_shared<UnsupportedAdapter>(platform, checkInterval(platform));
    case Platform::tiktok:
        return std::make_shared<TikTokIntegration>(platform, checkInterval(platform), services.readPage,
                                                   services.arguments);
    case Platform::facebook:
        // The vault is captured by value, so the lookup keeps its own copy and reads the key when
        // the adapter asks, not when the engine is built.
        return std::make_shared<FacebookAdapter>(http, [vault](const std::string& page) {
            return vault.string(credentialAccount(Platform::facebook, page));
        });
    case Platform::twitch:
        return std::make_shared<TwitchAdapter>(http, [auth] { return auth->credentials(); });
    case Platform::youtube:
        return std::make_shared<YouTubeAdapter>(
            http, [vault] { return vault.string(credentialAccount(Platform::youtube)); });
    case Platform::kick:
        return std::make_shared<KickAdapter>(
            http, [vault] { return vault.string(credentialAccount(Platform::kick)); });
    }
    // The switch has no default, so a compiler can warn about a platform added without a case. A
    // value outside the cases ends here as null, and buildAdapters puts it in the list as it is.
    return nullptr;
}

LiveEngine::AdapterList buildAdapters(const AppModel::Services& services, const KeychainVault& vault,
                                      const std::shared_ptr<TwitchAuth>& auth,
                                      const std::shared_ptr<std::atomic<bool>>& checkLiveShows) {
    LiveEngine::AdapterList list;
    for (Platform platform : kAllPlatforms)
        list.push_back(adapterFor(platform, services, vault, auth, checkLiveShows));
    return list;
}

// What a saved creator shows before its first check.
Observation placeholder(const Creator& creator, TimePoint now) {
    // The unknown state keeps liveCount() from counting the creator before a check has found it
    // live, while the saved avatar can already be shown.
    Observation o = Observation::make(LiveState::unknown, now, 180);
    o.avatarURL = creator.avatarURL;
    o.message = "Checking live status\u2026";
    return o;
}

} // namespace

// The order of the steps matters: the defaults come first because later objects take the clock and
// the sleeper, the cached store comes before the vault that reads through it, and the vault before
// the Twitch sign-in and the adapters built on it.
AppModel::AppModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_order(std::make_unique<CreatorOrder>()) {
    if (m_services.dataDirectory.empty())
        m_services.dataDirectory = TrackingStore::standardDirectory();
    if (!m_services.loopTimer)
        m_services.loopTimer = std::make_shared<QtLoopTimer>();
    if (!m_services.sleeper)
        m_services.sleeper = std::make_shared<SteadySleeper>();
    m_workers.setMaxThreadCount(64); // sign-in and validation hold a worker while they wait

    // An empty snapshot stands in from the start because snapshot(), liveCount() and setSnapshot()
    // dereference m_snapshot without a null check. It also stays in place when the saved creators
    // cannot be read.
    Snapshot empty;
    empty.generatedAt = m_services.now();
    m_snapshot = std::make_shared<const Snapshot>(std::move(empty));
    QSettings settings("Mossgate Applications", "Skyvane");
    m_whatnotExperiment = settings.value("whatnotExperiment", false).toBool();
    // Stored before buildEngine(), so the Whatnot adapter follows the saved choice from its first
    // check.
    m_checkLiveShows->store(m_whatnotExperiment);
    m_launchAtLogin = m_services.loginItem->status() == LoginItem::Status::enabled;
    m_notificationsEnabled = settings.value("notificationsEnabled", false).toBool();
    // Every check asks for its keys; the keyring is asked when they change, or half-hourly.
    m_services.secrets = std::make_shared<CachedSecretStore>(std::move(m_services.secrets), m_services.now);
    m_vault = std::make_shared<KeychainVault>(kVaultService, m_services.secrets);
    m_auth = std::make_shared<TwitchAuth>(*m_vault, m_services.http, m_services.now, m_services.sleeper);
    m_notificationDelegate = std::make_unique<NotificationDelegate>(m_services.urlOpener);
    // The notification center gets a plain pointer here while the model keeps ownership, which is
    // why the destructor has to clear it again.
    m_services.notifications->setDelegate(m_notificationDelegate.get());
    // QPointer turns null once the model is destroyed, so a callback still held elsewhere then
    // does nothing.
    QPointer<AppModel> alerting(this);
    m_alerts = std::make_unique<LiveAlerts>(m_services.notifications, [alerting](const QString& line) {
        if (alerting)
            alerting->setMessage(line);
    });

    // The result is ignored on purpose: without an engine the loop turns idly, and it picks up the
    // work once checkAgain() has built one.
    buildEngine();
    QPointer<AppModel> self(this);
    m_services.loopTimer->schedule(0, [self] {
        if (self)
            self->loopTurn();
    });
    observeWake();
    // Asked on a worker because the answer may need the secret store, which can block.
    inBackground([this, auth = m_auth] {
        const bool connected = auth->connected();
        return Done([this, connected] {
            if (!m_twitchChanged) // a sign-in, import or disconnection since then knows better
                setTwitchConnected(connected);
        });
    });
}

AppModel::~AppModel() {
    // Teardown runs in this order: cancelling the timer stops new turns, and the stop request goes
    // out before the wait because a sign-in holds a worker and would otherwise prolong it. After
    // waitForDone() no worker uses `this` any more, and Qt drops queued calls whose receiver is
    // gone.
    m_services.loopTimer->cancel();
    if (m_loginTask)
        m_loginTask->stop.request_stop();
    m_workers.waitForDone();
    m_services.notifications->setDelegate(nullptr);
}

bool AppModel::buildEngine(const QString& retried) {
    static const QString kUnreadable =
        QStringLiteral("Could not read saved creators. Your file was preserved. ");
    TrackingStore store(m_services.dataDirectory);
    try {
        auto adapters = m_services.adapters.empty()
                            ? buildAdapters(m_services, *m_vault, m_auth, m_checkLiveShows)
                            : m_services.adapters;
        m_engine = std::make_shared<LiveEngine>(store, std::move(adapters),
                                                LiveEngine::Options{.now = m_services.now});
    } catch (const std::exception& e) {
        // On a retry the text reads "Still unreadable at", the time, "Could not read saved
        // creators. Your file was preserved." and then the exception's own words. m_engine is not
        // assigned on this path, so it stays null and checkAgain() can try again.
        setLoadProblem(retried + kUnreadable + text(e.what()));
        setMessage(m_loadProblem);
        return false;
    }
    setLoadProblem(QString());
    // The engine exists by now, so a failure of this read costs only the placeholders: it is shown
    // as a message, not as a load problem, and the list fills with the next heartbeat or pass.
    try {
        const SavedTracking saved = store.load();
        Snapshot first;
        first.generatedAt = m_services.now();
        for (const auto& creator : saved.creators)
            first.creators.push_back({creator, placeholder(creator, first.generatedAt)});
        setSnapshot(std::move(first));
    } catch (const std::exception& e) {
        setMessage(kUnreadable + text(e.what()));
    }
    return true;
}

bool AppModel::engineOrSayWhy() {
    if (m_engine)
        return true;
    // Puts the reason back on the message line even if the user had dismissed it.
    setMessage(m_loadProblem);
    return false;
}

void AppModel::checkAgain(Done done) {
    if (!done)
        done = [] {};
    if (m_engine)
        return done();
    // Copied first, because buildEngine() replaces or clears m_loadProblem.
    const QString before = m_loadProblem;
    // The same reason again would look as if nothing was tried: say when it was.
    if (!buildEngine(QStringLiteral("Still unreadable at %1: ").arg(shortLocalTime(m_services.now()))))
        return done();
    // Only the old load problem is cleared. Another text, such as a failure to read the
    // placeholders, stays visible.
    if (m_message == before)
        setMessage(QString());
    refresh(false, std::move(done));
}

void AppModel::observeWake() {
    if (!m_services.sessionEvents)
        return;
    QPointer<AppModel> self(this);
    // Both events may arrive for one wake-up; while the first pass runs, refresh() turns the
    // second call away.
    for (auto event : {SessionEvents::Event::didWake, SessionEvents::Event::sessionDidBecomeActive})
        m_services.sessionEvents->addObserver(event, [self] {
            if (self)
                self->refresh(false);
        });
}

void AppModel::inBackground(std::function<Done()> work) {
    // Capturing plain `this` works because the destructor waits for the pool, and the queued call
    // is bound to this object and runs on its thread. An empty continuation is allowed and
    // skipped.
    m_workers.start([this, work = std::move(work)] {
        Done then = work();
        QMetaObject::invokeMethod(
            this,
            [then = std::move(then)] {
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

void AppModel::loopTurn() {
    QPointer<AppModel> self(this);
    // Each path below ends in `next`, so a turn is scheduled only after the previous heartbeat is
    // done and turns do not overlap. The interval is therefore kLoopSeconds plus the time the
    // heartbeat took; the pass started here is not waited for.
    Done next = [this, self] {
        if (!m_refreshing)
            refresh(false);
        m_services.loopTimer->schedule(kLoopSeconds, [self] {
            if (self)
                self->loopTurn();
        });
    };
    if (!m_engine)
        return next();
    // m_refreshing is read here, on the GUI thread, and handed over as `passing`. With a pass
    // already running the heartbeat is still sent, since `next` will not start another.
    inBackground([this, engine = m_engine, now = m_services.now, next, passing = m_refreshing] {
        try {
            const TimePoint at = now();
            if (!passing && engine->passDue(at))
                return next; // the pass that follows writes state.json for this turn
            SharedSnapshot beat = engine->heartbeat(at);
            return Done([this, beat = std::move(beat), next] {
                setSnapshot(beat);
                // A good heartbeat ends the failure line it had left showing.
                if (m_heartbeatError && m_message == *m_heartbeatError)
                    setMessage(QString());
                m_heartbeatError.reset();
                next();
            });
        } catch (const std::exception& e) {
            // The text is copied out now, because the exception does not outlive the handler while
            // the continuation runs later.
            return Done([this, failure = text(e.what()), next] {
                m_heartbeatError = QStringLiteral("Could not share status: ") + failure;
                setMessage(*m_heartbeatError);
                next();
            });
        }
    });
}

void AppModel::refresh(bool force, Done done) {
    if (!m_engine && force)
        engineOrSayWhy(); // asked for by the user
    // A call that finds no engine or a running pass is not queued for later: `done` runs at once,
    // and an unforced call without an engine stays silent.
    if (!m_engine || m_refreshing) {
        if (done)
            done();
        return;
    }
    // Set before the worker starts, so a second call on the GUI thread already sees the pass.
    setRefreshing(true);
    inBackground([this, engine = m_engine, now = m_services.now, force, done] {
        // Intermediate results are posted to the GUI thread as they come. Those reported before
        // refresh() returns are queued ahead of the final result, so the final one is applied
        // last.
        RefreshResult result = engine->refresh(now(), force, [this](const RefreshResult& step) {
            QMetaObject::invokeMethod(
                this, [this, step]() mutable { applyRefresh(std::move(step)); }, Qt::QueuedConnection);
        });
        return Done([this, result = std::move(result), done]() mutable {
            // Cleared before `done` runs, so a pass started from `done` is not turned away.
            setRefreshing(false);
            applyRefresh(std::move(result));
            if (done)
                done();
        });
    });
}

// Taken whole: the snapshot moves into the model instead of being copied every turn.
void AppModel::applyRefresh(RefreshResult result) {
    setSnapshot(std::move(result.snapshot));
    reportStorage(result.storageError);
    // Sessions that went live while alerts are off are dropped here, not kept until alerts are
    // turned on.
    if (!m_notificationsEnabled)
        return;
    // LiveAlerts is told when the creator is being removed; how that removal ends reaches it later
    // through removalEnded().
    for (const auto& entry : result.wentLive)
        m_alerts->due(entry, m_pendingRemovals.count(entry.creator.id) > 0);
}

void AppModel::reportStorage(const std::optional<std::string>& error) {
    if (error) {
        m_lastStorageError = text(*error);
        setMessage(*m_lastStorageError);
        return;
    }
    // Without an error, only a line that this storage error left showing is cleared. If the last
    // error was "disk full" and the line still says so, it goes; if the line has since become
    // "Checking @ann", it stays and only the remembered error is forgotten. With no remembered
    // error, the line counts as the same only when it is already null.
    const bool same =
        m_lastStorageError ? (!m_message.isNull() && m_message == *m_lastStorageError) : m_message.isNull();
    if (same)
        setMessage(QString());
    m_lastStorageError.reset();
}

int AppModel::liveCount() const {
    const auto& creators = m_snapshot->creators;
    // With three creators live, one of them muted and another being removed, the count is 1.
    return static_cast<int>(std::count_if(creators.begin(), creators.end(), [&](const auto& e) {
        return !m_pendingRemovals.count(e.creator.id) && e.observation.state == LiveState::live &&
               e.creator.notifications;
    }));
}

std::vector<CreatorSnapshot> AppModel::sortedCreators() const {
    return m_order->sorted(m_snapshot->creators, m_pendingRemovals);
}

void AppModel::dismissMessage() {
    setMessage(QString());
}

void AppModel::setSnapshot(Snapshot snapshot) {
    setSnapshot(std::make_shared<const Snapshot>(std::move(snapshot)));
}

// Most heartbeats and passes change only the time: the list's readers hear of a list that changed.
void AppModel::setSnapshot(SharedSnapshot snapshot) {
    // Compared before the move, which empties `snapshot`. The new one is stored even when the
    // creators are equal, so generatedAt stays current without a signal.
    const bool same = snapshot->creators == m_snapshot->creators;
    m_snapshot = std::move(snapshot);
    if (!same)
        emit snapshotChanged();
}

void AppModel::setMessage(const QString& message) {
    // Qt treats a null and an empty QString as equal, so nullness is compared separately: null
    // means no message.
    if (message.isNull() == m_message.isNull() && message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void AppModel::setRefreshing(bool value) {
    // std::exchange stores the new value and returns the old one, so slots called by the signal
    // already read the new state.
    if (std::exchange(m_refreshing, value) != value)
        emit refreshingChanged();
}

void AppModel::setTwitchConnected(bool value) {
    if (std::exchange(m_twitchConnected, value) != value)
        emit twitchConnectedChanged();
}

void AppModel::setConnectionMessage(const QString& message) {
    // Unlike setMessage(), this does not announce a change between null and empty text.
    if (std::exchange(m_connectionMessage, message) != message)
        emit connectionMessageChanged();
}

void AppModel::setConnecting(bool value) {
    if (std::exchange(m_connecting, value) != value)
        emit connectingChanged();
}

// The toggles' setters always announce, so a toggle the user flipped springs back when refused.
void AppModel::setLaunchAtLoginValue(bool value) {
    m_launchAtLogin = value;
    emit launchAtLoginChanged();
}

void AppModel::setNotificationsValue(bool value) {
    m_notificationsEnabled = value;
    emit notificationsEnabledChanged();
}

// While an id is in the set, sortedCreators() and liveCount() leave the creator out although the
// snapshot may still hold it. remove() adds the id, and its failure and success paths both take it
// out again.
void AppModel::setPending(const Uuid& id, bool pending) {
    if (pending)
        m_pendingRemovals.insert(id);
    else
        m_pendingRemovals.erase(id);
    emit snapshotChanged(); // the derived lists change
}

void AppModel::setLoadProblem(const QString& text) {
    // Null and empty differ here too, since null says that the creators were loaded.
    if (text.isNull() == m_loadProblem.isNull() && text == m_loadProblem)
        return;
    m_loadProblem = text;
    emit loadProblemChanged();
}

void AppModel::setWindowPresenter(std::unique_ptr<WindowPresenter> presenter) {
    // The model takes ownership; a presenter installed earlier is destroyed, and a null one makes
    // the window calls below do nothing.
    m_windows = std::move(presenter);
}

void AppModel::showWelcome() {
    if (m_windows)
        m_windows->showWelcome();
}

void AppModel::closeWelcome() {
    if (m_windows)
        m_windows->closeWelcome();
}

void AppModel::showSettings() {
    if (m_windows)
        m_windows->showSettings();
}

} // namespace skyvane
