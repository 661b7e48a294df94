// Connections and settings: Twitch sign-in, import and disconnection, stored credentials,
// Whatnot page checks, launch at login and live alerts.
#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/AppModel/LoginTask.h"
#include "SkyvaneApp/Credentials/CancelledError.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "SkyvaneApp/Desktop/DesktopTerms.h"
#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneCore/base/AsciiText.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <QPointer>
#include <QSettings>
#include <algorithm>

namespace skyvane {

namespace {

// Reports nothing back to the caller: a failed write goes unnoticed here, whereas storeSetting
// checks the status. Both must open QSettings with the same two names, or they would write to
// different stores.
void writeSetting(const char* key, const QVariant& value) {
    QSettings settings("Mossgate Applications", "Skyvane");
    settings.setValue(key, value);
    settings.sync(); // the Whatnot integration reads it from a worker at its next check
}

// The rule of a Facebook creator's handle: 1 to 100 ASCII digits.
bool isPageID(const QString& page) {
    // The size counts UTF-16 units and isAsciiDigits sees UTF-8 bytes. For accepted text the two
    // agree, since an ASCII digit is one of each.
    return page.size() <= 100 && isAsciiDigits(page.toStdString());
}

const QString kSettingNotSaved =
    QStringLiteral("Could not save this setting. Check that your settings folder can be written.");

} // namespace

// Starts a sign-in, replacing one that still runs. The earlier worker shares ownership of its own
// LoginTask, so it can still see its stop request after m_loginTask points to the new one.
void AppModel::connectTwitch(const QString& clientID) {
    if (m_loginTask)
        m_loginTask->stop.request_stop();
    const QString trimmed = clientID.trimmed();
    // Stored before Twitch is asked, so the client ID stays saved even when the sign-in fails or
    // is cancelled.
    writeSetting("twitchClientID", trimmed);
    setConnecting(true);
    setConnectionMessage(QStringLiteral("Requesting a secure sign-in code\u2026"));
    m_loginTask = std::make_shared<LoginTask>();
    runSignIn(m_loginTask, trimmed.toStdString());
}

// The worker does the blocking calls and hands back a Done with the model's changes, because a
// LoginTask's fields other than `stop` belong to the GUI thread. Each of the three endings
// (cancelled, failed, connected) reaches finishSignIn, which callbacks waiting in onFinished
// depend on.
void AppModel::runSignIn(const std::shared_ptr<LoginTask>& task, const std::string& clientID) {
    inBackground([this, task, clientID, auth = m_auth] {
        const std::stop_token stop = task->stop.get_token();
        try {
            const DeviceCode code = auth->begin(clientID, stop);
            // begin() may return normally although a stop came in meanwhile. Throwing here joins
            // the cancelled path before any browser page is opened.
            if (stop.stop_requested())
                throw CancelledError();
            // The address arrives in the service's answer and is both opened and shown to the
            // user, so one that SafeLink does not allow for Twitch ends the sign-in as an invalid
            // response.
            if (!SafeLink::allows(code.verification_uri, Platform::twitch))
                throw AdapterError::invalidResponse();
            // Queued rather than awaited: the code appears and the browser opens while this worker
            // goes straight on to complete().
            QMetaObject::invokeMethod(
                this,
                [this, task, code] {
                    setConnectionMessage(QStringLiteral("Enter ") + toQString(code.user_code) +
                                         QStringLiteral(" in Twitch. Waiting for approval\u2026"));
                    // Without a browser the user can still open the page by hand.
                    openLink(code.verification_uri, [this, task, code](const QString& failure) {
                        // The opener may answer late. Without this test its failure could
                        // overwrite the outcome of a finished sign-in or the messages of a newer
                        // one.
                        if (m_loginTask == task && !task->finished)
                            setConnectionMessage(failure + QStringLiteral(" Open ") +
                                                 toQString(code.verification_uri) +
                                                 QStringLiteral(" and enter ") + toQString(code.user_code) +
                                                 QStringLiteral(" there. Waiting for approval\u2026"));
                    });
                },
                Qt::QueuedConnection);
            auth->complete(clientID, code, stop);
        } catch (const std::exception& e) {
            // Whatever a cancelled sign-in ends with (a stopped request included), it was cancelled.
            if (stop.stop_requested() || dynamic_cast<const CancelledError*>(&e))
                return Done([this, task] {
                    setConnectionMessage(QStringLiteral("Sign-in cancelled."));
                    finishSignIn(task);
                });
            return Done([this, task, failure = toQString(e.what())] {
                setConnectionMessage(failure);
                finishSignIn(task);
            });
        }
        // Reached only when complete() returned without throwing. A stop requested after that
        // point no longer changes the result: the sign-in ends as connected.
        return Done([this, task] {
            m_twitchChanged = true;
            setTwitchConnected(true);
            setConnectionMessage(QStringLiteral("Connected to Twitch."));
            // The task counts as finished only after the refresh, so a disconnection requested
            // during the refresh is still queued on it and not run alongside.
            invalidateAndRefresh(Platform::twitch, [this, task] { finishSignIn(task); });
        });
    });
}

void AppModel::finishSignIn(const std::shared_ptr<LoginTask>& task) {
    setConnecting(false);
    // Set before the callbacks run, so a disconnectTwitch called from one of them starts at once
    // instead of queueing on a list that has already been taken.
    task->finished = true;
    // A newer sign-in may have taken the slot; a late ending of the old one must not drop it.
    if (m_loginTask == task)
        m_loginTask.reset();
    // The list is emptied before it is walked, so each callback runs once, and one that adds to
    // onFinished cannot invalidate the iteration.
    for (auto& then : std::exchange(task->onFinished, {}))
        then();
}

// Only asks for the stop. The message and the clean-up follow when the worker notices it and
// finishSignIn runs.
void AppModel::cancelTwitchSignIn() {
    if (m_loginTask)
        m_loginTask->stop.request_stop();
}

// `done` runs on both paths: right after the message when the deletion fails, or after the refresh
// when it succeeds. On failure the connected state is left as it was.
void AppModel::disconnectTwitch(Done done) {
    if (!done)
        done = [] {};
    // Built as a value so it can run at once or be handed to the sign-in that has to end first.
    Done disconnect = [this, done] {
        inBackground([this, auth = m_auth, done] {
            try {
                auth->disconnect();
            } catch (const std::exception& e) {
                return Done([this, failure = toQString(e.what()), done] {
                    setConnectionMessage(failure);
                    done();
                });
            }
            return Done([this, done] {
                m_twitchChanged = true;
                setTwitchConnected(false);
                setConnectionMessage(QStringLiteral("Disconnected."));
                invalidateAndRefresh(Platform::twitch, done);
            });
        });
    };
    // A running sign-in ends first, so it can never store its token after the deletion.
    if (m_loginTask && !m_loginTask->finished) {
        m_loginTask->stop.request_stop();
        // finishSignIn runs this however the sign-in ends, so a token stored just before the stop
        // was noticed is still deleted.
        m_loginTask->onFinished.push_back(std::move(disconnect));
        return;
    }
    disconnect();
}

// Takes an existing token instead of the device-code flow and creates no LoginTask. The connected
// state changes only once importToken has returned; if it throws, only the message changes.
void AppModel::importTwitch(const QString& clientID, const QString& token, Done done) {
    if (!done)
        done = [] {};
    inBackground([this, auth = m_auth, id = clientID.toStdString(), token = token.toStdString(), done] {
        try {
            auth->importToken(id, token);
        } catch (const std::exception& e) {
            return Done([this, failure = toQString(e.what()), done] {
                setConnectionMessage(failure);
                done();
            });
        }
        return Done([this, done] {
            m_twitchChanged = true;
            setTwitchConnected(true);
            setConnectionMessage(
                QStringLiteral("Token validated and saved in %1.").arg(desktopTerms::kSecretStore));
            invalidateAndRefresh(Platform::twitch, done);
        });
    });
}

void AppModel::saveCredential(const QString& value, Platform platform, Done done) {
    // Blank input means removal: "  abc " is stored as "abc", while "   " becomes empty and makes
    // storeSecret remove the item.
    const std::string trimmed = value.trimmed().toStdString();
    const QString outcome = trimmed.empty() ? QStringLiteral("removed")
                                            : QStringLiteral("saved in %1").arg(desktopTerms::kSecretStore);
    storeSecret(std::string(rawValue(platform)), trimmed, platform,
                toQString(platformName(platform)) + QStringLiteral(" credential ") + outcome +
                    QStringLiteral("."),
                std::move(done));
}

void AppModel::saveFacebookCredential(const QString& token, const QString& pageID, Done done) {
    const QString page = pageID.trimmed();
    if (!isPageID(page)) {
        setMessage(QStringLiteral("Enter the numeric Facebook Page ID."));
        if (done)
            done();
        return;
    }
    // The account name is derived from the page ID as well as the platform, so the page must be
    // checked first. A blank token removes that page's item, with the same success text.
    storeSecret(credentialAccount(Platform::facebook, page.toStdString()), token.trimmed().toStdString(),
                Platform::facebook, QStringLiteral("Facebook Page connection updated."), std::move(done));
}

// Writes (or, for an empty value, removes) the item, then makes the platform's next check use it.
void AppModel::storeSecret(const std::string& account, const std::string& value, Platform platform,
                           QString success, Done done) {
    if (!done)
        done = [] {};
    inBackground([this, vault = m_vault, account, value, platform, success, done] {
        try {
            if (value.empty())
                vault->remove(account);
            else
                vault->write(value, account);
        } catch (const std::exception& e) {
            // Without a successful write or removal there is no invalidation, so the platform is
            // not checked again.
            return Done([this, failure = toQString(e.what()), done] {
                setMessage(failure);
                done();
            });
        }
        return Done([this, platform, success, done] {
            // The success text is set after the refresh, so it comes after whatever message the
            // refresh leaves. With no engine, invalidateAndRefresh calls back immediately and the
            // text still appears.
            invalidateAndRefresh(platform, [this, success, done] {
                setMessage(success);
                done();
            });
        });
    });
}

// `done` may be empty here. The refresh starts only after invalidate() has returned on the worker;
// the other order could let it run on what was to be dropped.
void AppModel::invalidateAndRefresh(Platform platform, Done done) {
    if (!m_engine) {
        if (done)
            done();
        return;
    }
    inBackground([this, engine = m_engine, platform, done] {
        engine->invalidate(platform);
        return Done([this, done] { refresh(false, done); });
    });
}

// Stores a toggle's value; when it cannot be saved, the stored value stays, the toggle shows it
// again and the message says so.
bool AppModel::storeSetting(const char* key, bool value, bool previous) {
    QSettings settings("Mossgate Applications", "Skyvane");
    settings.setValue(key, value);
    // A write error only shows in status() after the sync, so the two belong in this order.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    settings.setValue(key, previous); // readers in this process must not see the unsaved value
    setMessage(kSettingNotSaved);
    return false;
}

void AppModel::setWhatnotExperiment(bool enabled, Done done) {
    const bool previous = m_whatnotExperiment;
    if (!storeSetting("whatnotExperiment", enabled, previous)) {
        emit whatnotExperimentChanged(); // the toggle springs back
        if (done)
            done();
        return;
    }
    m_whatnotExperiment = enabled;
    // Must be set before the refresh below, which would otherwise check Whatnot under the old
    // choice.
    m_checkLiveShows->store(enabled);
    emit whatnotExperimentChanged();
    invalidateAndRefresh(Platform::whatnot, std::move(done));
}

void AppModel::setLaunchAtLogin(bool enabled) {
    auto& item = *m_services.loginItem;
    try {
        if (enabled)
            item.registerItem();
        else
            item.unregisterItem();
    } catch (const std::exception& e) {
        setMessage(QStringLiteral("Could not update launch at login: ") + toQString(e.what()));
        setLaunchAtLoginValue(m_launchAtLogin);
        return;
    }
    // The toggle shows what the system reports, not what was asked for. With `enabled` true and a
    // status of requiresApproval it shows off, and the message tells the user where to allow it.
    const auto status = item.status();
    setLaunchAtLoginValue(status == LoginItem::Status::enabled);
    if (status == LoginItem::Status::requiresApproval)
        setMessage(QStringLiteral("Allow Skyvane in System Settings \u2192 General \u2192 Login Items."));
}

void AppModel::setNotifications(bool enabled, Done done) {
    if (!done)
        done = [] {};
    // Switching on (choice 1) and then off (choice 2) before the desktop answers makes the answer
    // to 1 differ from the current 2, so it is dropped; its `done` still runs.
    const int choice = ++m_alertsChoice; // an answer to an earlier choice changes nothing
    if (!enabled) {
        if (storeSetting("notificationsEnabled", false, m_notificationsEnabled))
            setNotificationsValue(false);
        else
            setNotificationsValue(m_notificationsEnabled);
        return done();
    }
    // The answer may come after the model is gone; the guarded pointer is then null and only
    // `done` runs.
    QPointer<AppModel> self(this);
    m_services.notifications->requestAuthorization([self, choice, done](Authorization answer) {
        if (self && choice == self->m_alertsChoice)
            self->authorizationAnswered(answer);
        done();
    });
}

void AppModel::authorizationAnswered(const Authorization& answer) {
    switch (answer.outcome) {
    case Authorization::Outcome::granted:
        // The store comes first because || skips its right side on success. If saving fails, the
        // old value decides: off stays off, on stays on.
        setNotificationsValue(storeSetting("notificationsEnabled", true, m_notificationsEnabled) ||
                              m_notificationsEnabled);
        return;
    case Authorization::Outcome::denied:
        // The hint about desktop settings is set only when the value was saved; otherwise it would
        // replace storeSetting's message about the failed save.
        if (storeSetting("notificationsEnabled", false, m_notificationsEnabled)) {
            setNotificationsValue(false);
            setMessage(QStringLiteral("Notifications are disabled on your computer. Enable Skyvane in your "
                                      "desktop\u2019s notification settings."));
        } else {
            setNotificationsValue(m_notificationsEnabled);
        }
        return;
    case Authorization::Outcome::failed:
        setMessage(answer.failure); // nothing was decided: the old value stays
        setNotificationsValue(m_notificationsEnabled);
        return;
    }
}

// The ID supplied with the services, not the one connectTwitch last stored.
QString AppModel::twitchClientID() const {
    return toQString(m_services.builtInTwitchClientID);
}

// Whatnot is available unconditionally, and Twitch when a built-in client ID exists. Each
// remaining case leaves the switch and depends on the command-line flag.
bool AppModel::platformAvailable(Platform platform) const {
    switch (platform) {
    case Platform::whatnot:
        return true;
    case Platform::twitch:
        if (!m_services.builtInTwitchClientID.empty())
            return true;
        break;
    case Platform::poshmark:
    case Platform::tiktok:
    case Platform::facebook:
    case Platform::youtube:
    case Platform::kick:
        break; // with the developer tools only
    }
    const auto& args = m_services.arguments;
    // Compares whole arguments, so "--developer-tools=1" does not count.
    return std::find(args.begin(), args.end(), "--developer-tools") != args.end();
}

} // namespace skyvane
