#include "SkyvaneApp/AppModel/AppModel.h"

#include "SkyvaneApp/AppModel/LoginTask.h"
#include "SkyvaneApp/AppModel/NotificationDelegate.h"
#include "SkyvaneApp/AppModel/QtLoopTimer.h"
#include "SkyvaneApp/AppModel/TikTokIntegration.h"
#include "SkyvaneApp/AppModel/WhatnotIntegration.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "SkyvaneCore/adapters/facebook/FacebookAdapter.h"
#include "SkyvaneCore/adapters/kick/KickAdapter.h"
#include "SkyvaneCore/adapters/twitch/TwitchAdapter.h"
#include "SkyvaneCore/adapters/youtube/YouTubeAdapter.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/UnsupportedAdapter.h"
#include "SkyvaneCore/store/TrackingStore.h"

#include <QCollator>
#include <QPointer>
#include <QSettings>
#include <algorithm>

namespace skyvane {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

LiveEngine::AdapterList buildAdapters(const AppModel::Services& services, const KeychainVault& vault,
                                      const std::shared_ptr<TwitchAuth>& auth,
                                      const std::shared_ptr<std::atomic<bool>>& checkLiveShows) {
    const auto& http = services.http;
    LiveEngine::AdapterList list;
    list.push_back(std::make_shared<TwitchAdapter>(http, [auth] { return auth->credentials(); }));
    list.push_back(std::make_shared<WhatnotIntegration>(
        Platform::whatnot, 120,
        WhatnotIntegration::Services{.secrets = services.secrets,
                                     .http = http,
                                     .readPage = services.readPage,
                                     .checkLiveShows = [checkLiveShows] { return checkLiveShows->load(); }}));
    list.push_back(std::make_shared<UnsupportedAdapter>(Platform::poshmark, 3600));
    list.push_back(
        std::make_shared<TikTokIntegration>(Platform::tiktok, 120, services.readPage, services.arguments));
    list.push_back(std::make_shared<FacebookAdapter>(
        http, [vault](const std::string& page) { return vault.string("facebook." + page); }));
    list.push_back(std::make_shared<YouTubeAdapter>(http, [vault] { return vault.string("youtube"); }));
    list.push_back(std::make_shared<KickAdapter>(http, [vault] { return vault.string("kick"); }));
    return list;
}

// What a saved creator shows before its first check.
Observation placeholder(const Creator& creator, TimePoint now) {
    Observation o = Observation::make(LiveState::unknown, now, 180);
    o.avatarURL = creator.avatarURL;
    o.message = "Checking live status\u2026";
    return o;
}

} // namespace

AppModel::AppModel(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    if (m_services.dataDirectory.empty())
        m_services.dataDirectory = TrackingStore::standardDirectory();
    if (!m_services.loopTimer)
        m_services.loopTimer = std::make_shared<QtLoopTimer>();
    if (!m_services.sleeper)
        m_services.sleeper = std::make_shared<SteadySleeper>();
    m_workers.setMaxThreadCount(64); // sign-in and validation hold a worker while they wait

    Snapshot empty;
    empty.generatedAt = m_services.now();
    m_snapshot = std::make_shared<const Snapshot>(std::move(empty));
    QSettings settings("Mossgate Applications", "Skyvane");
    m_whatnotExperiment = settings.value("whatnotExperiment", false).toBool();
    m_checkLiveShows->store(m_whatnotExperiment);
    m_launchAtLogin = m_services.loginItem->status() == LoginItem::Status::enabled;
    m_notificationsEnabled = settings.value("notificationsEnabled", false).toBool();
    m_vault = std::make_shared<KeychainVault>(kVaultService, m_services.secrets);
    m_auth = std::make_shared<TwitchAuth>(*m_vault, m_services.http, m_services.now, m_services.sleeper);
    m_notificationDelegate = std::make_unique<NotificationDelegate>(m_services.urlOpener);
    m_services.notifications->setDelegate(m_notificationDelegate.get());

    buildEngine();
    QPointer<AppModel> self(this);
    m_services.loopTimer->schedule(0, [self] {
        if (self)
            self->loopTurn();
    });
    observeWake();
    inBackground([this, auth = m_auth] {
        const bool connected = auth->connected();
        return Done([this, connected] {
            if (!m_twitchChanged) // a sign-in, import or disconnection since then knows better
                setTwitchConnected(connected);
        });
    });
}

AppModel::~AppModel() {
    m_services.loopTimer->cancel();
    if (m_loginTask)
        m_loginTask->stop.request_stop();
    m_workers.waitForDone();
    m_services.notifications->setDelegate(nullptr);
}

bool AppModel::buildEngine() {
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
        setLoadProblem(kUnreadable + text(e.what()));
        setMessage(m_loadProblem);
        return false;
    }
    setLoadProblem(QString());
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
    setMessage(m_loadProblem);
    return false;
}

void AppModel::checkAgain(Done done) {
    if (!done)
        done = [] {};
    if (m_engine)
        return done();
    const QString before = m_loadProblem;
    if (!buildEngine())
        return done();
    if (m_message == before)
        setMessage(QString());
    refresh(false, std::move(done));
}

void AppModel::observeWake() {
    if (!m_services.sessionEvents)
        return;
    QPointer<AppModel> self(this);
    for (auto event : {SessionEvents::Event::didWake, SessionEvents::Event::sessionDidBecomeActive})
        m_services.sessionEvents->addObserver(event, [self] {
            if (self)
                self->refresh(false);
        });
}

void AppModel::inBackground(std::function<Done()> work) {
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
    if (!m_engine || m_refreshing) {
        if (done)
            done();
        return;
    }
    setRefreshing(true);
    inBackground([this, engine = m_engine, now = m_services.now, force, done] {
        RefreshResult result = engine->refresh(now(), force, [this](const RefreshResult& step) {
            QMetaObject::invokeMethod(
                this, [this, step] { applyRefresh(step); }, Qt::QueuedConnection);
        });
        return Done([this, result = std::move(result), done] {
            setRefreshing(false);
            applyRefresh(result);
            if (done)
                done();
        });
    });
}

void AppModel::applyRefresh(const RefreshResult& result) {
    setSnapshot(result.snapshot);
    reportStorage(result.storageError);
    if (!m_notificationsEnabled)
        return;
    for (const auto& entry : result.wentLive)
        alertDue(entry);
}

void AppModel::reportStorage(const std::optional<std::string>& error) {
    if (error) {
        m_lastStorageError = text(*error);
        setMessage(*m_lastStorageError);
        return;
    }
    const bool same =
        m_lastStorageError ? (!m_message.isNull() && m_message == *m_lastStorageError) : m_message.isNull();
    if (same)
        setMessage(QString());
    m_lastStorageError.reset();
}

// An alert is decided when it is due, from the watchlist as it is then: none for a creator whose
// removal completed; one whose removal is still running waits for its outcome.
void AppModel::alertDue(const CreatorSnapshot& entry) {
    const Uuid& id = entry.creator.id;
    if (m_removed.count(id))
        return;
    if (m_pendingRemovals.count(id)) {
        m_deferredAlerts[id].push_back(entry);
        return;
    }
    notify(entry);
}

// A removal has ended: its creator's waiting alerts are dropped with it, or posted when it stays.
void AppModel::endRemoval(const Uuid& id, bool removed) {
    std::vector<CreatorSnapshot> waiting;
    if (auto it = m_deferredAlerts.find(id); it != m_deferredAlerts.end()) {
        waiting = std::move(it->second);
        m_deferredAlerts.erase(it);
    }
    if (removed) {
        m_removed.insert(id);
        return;
    }
    if (m_notificationsEnabled)
        for (const auto& entry : waiting)
            notify(entry);
}

// Alerts go out without waiting for each other; the center bounds each one's wait.
void AppModel::notify(const CreatorSnapshot& entry) {
    const Creator& creator = entry.creator;
    const Observation& seen = entry.observation;
    NotificationRequest request;
    request.identifier = text(creator.id.string() + "-" + seen.sessionID.value_or("live"));
    if (!m_alerted.insert(request.identifier).second)
        return; // this session was alerted already
    request.content.title = text(seen.displayName.value_or(creator.name)) + QStringLiteral(" is live");
    request.content.body = seen.title
                               ? text(*seen.title)
                               : QStringLiteral("Watch on ") +
                                     text(std::string(platformName(creator.platform))) + QStringLiteral(".");
    request.content.userInfo = {
        {QStringLiteral("url"), text(seen.streamURL.value_or(creator.profileURL()))},
        {QStringLiteral("platform"), text(std::string(rawValue(creator.platform)))},
    };
    request.content.sound = true;
    QPointer<AppModel> self(this);
    m_services.notifications->add(request, [self](std::optional<QString> error) {
        if (self && error)
            self->setMessage(QStringLiteral("A live notification could not be delivered: ") + *error);
    });
}

int AppModel::liveCount() const {
    const auto& creators = m_snapshot->creators;
    return static_cast<int>(std::count_if(creators.begin(), creators.end(), [&](const auto& e) {
        return !m_pendingRemovals.count(e.creator.id) && e.observation.state == LiveState::live &&
               e.creator.notifications;
    }));
}

std::vector<CreatorSnapshot> AppModel::sortedCreators() const {
    std::vector<CreatorSnapshot> list;
    for (const auto& e : m_snapshot->creators)
        if (!m_pendingRemovals.count(e.creator.id))
            list.push_back(e);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const CreatorSnapshot& a, const CreatorSnapshot& b) {
        const bool aLive = a.observation.state == LiveState::live,
                   bLive = b.observation.state == LiveState::live;
        if (aLive != bLive)
            return aLive;
        return collator.compare(text(a.creator.name), text(b.creator.name)) < 0;
    });
    return list;
}

void AppModel::dismissMessage() {
    setMessage(QString());
}

void AppModel::setSnapshot(Snapshot snapshot) {
    setSnapshot(std::make_shared<const Snapshot>(std::move(snapshot)));
}

void AppModel::setSnapshot(SharedSnapshot snapshot) {
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

void AppModel::setMessage(const QString& message) {
    if (message.isNull() == m_message.isNull() && message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}

void AppModel::setRefreshing(bool value) {
    if (std::exchange(m_refreshing, value) != value)
        emit refreshingChanged();
}

void AppModel::setTwitchConnected(bool value) {
    if (std::exchange(m_twitchConnected, value) != value)
        emit twitchConnectedChanged();
}

void AppModel::setConnectionMessage(const QString& message) {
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

void AppModel::setPending(const Uuid& id, bool pending) {
    if (pending)
        m_pendingRemovals.insert(id);
    else
        m_pendingRemovals.erase(id);
    emit snapshotChanged(); // the derived lists change
}

void AppModel::setLoadProblem(const QString& text) {
    if (text.isNull() == m_loadProblem.isNull() && text == m_loadProblem)
        return;
    m_loadProblem = text;
    emit loadProblemChanged();
}

void AppModel::setWindowPresenter(std::unique_ptr<WindowPresenter> presenter) {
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
