// The watchlist actions: add after an existence check, remove, mute, open.
#include "SkyvaneApp/AppModel/AppModel.h"
#include "SkyvaneApp/AppModel/LiveAlerts.h"
#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/TwitchAuth.h"
#include "SkyvaneApp/Desktop/QtText.h"
#include "SkyvaneCore/adapters/CreatorValidator.h"
#include "SkyvaneCore/base/Url.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/model/SafeLink.h"

#include <QPointer>

namespace skyvane {

namespace {

// "@handle on Platform", as the add texts write a creator.
QString onPlatform(const Creator& creator) {
    return QStringLiteral("@") + toQString(creator.handle) + QStringLiteral(" on ") +
           toQString(platformName(creator.platform));
}

// Only an absolute URL whose scheme is exactly "https" is kept.
std::optional<std::string> keptAvatar(const std::optional<std::string>& url) {
    // rfind with position 0 tests only the start of the text. The match is case-sensitive, so a
    // link beginning "HTTPS:" is dropped just like an "http:" one, and the creator then has no
    // avatar.
    if (!url || url->rfind("https:", 0) != 0 || !isAbsoluteUrl(*url))
        return std::nullopt;
    return url;
}

} // namespace

// Works in three stages: the input is checked here, the account is looked up on a worker, and
// addValidated() then saves or refuses it on the GUI thread. The early exits call `done` before
// this method returns.
void AppModel::add(Platform platform, const QString& handle, const QString& name, AddDone done) {
    if (!done)
        done = [](bool) {};
    if (!engineOrSayWhy())
        return done(false);
    Creator creator;
    try {
        // Creator::create throws on input it rejects, so nothing is looked up for it and its text
        // goes to the message line.
        creator = Creator::create(Uuid::random(), platform, handle.toStdString(), name.toStdString(), true);
    } catch (const std::exception& e) {
        setMessage(toQString(e.what()));
        return done(false);
    }
    // Local shared pointers let the lookups on the worker keep the objects alive without reading
    // the model's members.
    auto auth = m_auth;
    auto vault = m_vault;
    CreatorValidator validator(
        m_services.http, [auth] { return auth->credentials(); },
        [vault](Platform p, const std::string& h) { return vault->string(credentialAccount(p, h)); },
        m_services.readPage, m_services.now);
    setMessage(QStringLiteral("Checking ") + onPlatform(creator) + QStringLiteral("\u2026"));
    inBackground([this, validator = std::move(validator), creator, done] {
        const auto resolution = validator.resolve(creator);
        return Done([this, creator, resolution, done] {
            addValidated(creator, resolution.validation, resolution.avatarURL, done);
        });
    });
}

void AppModel::addValidated(Creator creator, CreatorValidation validation, std::optional<std::string> avatar,
                            AddDone done) {
    // Up to this point the creator exists only in memory; it reaches the engine, and so the saved
    // list, only in the `found` case.
    creator.avatarURL = keptAvatar(avatar);
    switch (validation) {
    case CreatorValidation::notFound:
        setMessage(QStringLiteral("No account found for ") + onPlatform(creator) +
                   QStringLiteral(". Check the spelling and selected platform. Nothing was added."));
        return done(false);
    case CreatorValidation::unverified:
        setMessage(
            QStringLiteral("Couldn\u2019t verify ") + onPlatform(creator) +
            QStringLiteral(". The platform may need a connection, block this check, or not support "
                           "verification yet. This doesn\u2019t mean the account is missing. Nothing was "
                           "added."));
        return done(false);
    case CreatorValidation::found:
        break;
    }
    inBackground([this, engine = m_engine, now = m_services.now, creator, done] {
        try {
            engine->add(creator);
        } catch (const std::exception& e) {
            return Done([this, failure = toQString(e.what()), done] {
                setMessage(failure);
                done(false);
            });
        }
        // Taken right after the add, so the new creator can be listed before its first check.
        Snapshot listed = engine->snapshot(now());
        return Done([this, creator, listed = std::move(listed), done] {
            setMessage(QStringLiteral("Found ") + onPlatform(creator) +
                       QStringLiteral(". Added to your list."));
            setSnapshot(listed);
            // `done(true)` follows the pass, or comes at once if one is already running; the
            // creator has been added either way.
            refresh(false, [done] { done(true); });
        });
    });
}

void AppModel::remove(const Uuid& id, Done done) {
    if (!done)
        done = [] {};
    // A second request for a creator already being removed ends here, so one removal runs per id.
    if (!engineOrSayWhy() || m_pendingRemovals.count(id))
        return done();
    // Hides the creator at once, before the engine has saved anything.
    setPending(id, true);
    inBackground([this, engine = m_engine, now = m_services.now, id, done] {
        try {
            engine->remove(id);
        } catch (const std::exception&) {
            Snapshot kept = engine->snapshot(now());
            return Done([this, kept = std::move(kept), id, done] {
                setSnapshot(kept);
                // Remembered as a storage error so that reportStorage() clears the line after the
                // next pass without one, unless another message has replaced it.
                m_lastStorageError = QStringLiteral(
                    "Couldn\u2019t save this removal. The creator is still in your list. Please try again.");
                setMessage(*m_lastStorageError);
                // Comes after setSnapshot(), so the creator reappears from the engine's current
                // list.
                setPending(id, false);
                m_alerts->removalEnded(id, false, m_notificationsEnabled);
                done();
            });
        }
        Snapshot after = engine->snapshot(now());
        return Done([this, after = std::move(after), id, done] {
            m_alerts->removalEnded(id, true, m_notificationsEnabled);
            setSnapshot(after);
            // The removal was saved, so a storage failure still showing from an earlier attempt is
            // cleared. The id stays pending until removeSaved() has finished.
            reportStorage(std::nullopt);
            removeSaved(id, done);
        });
    });
}

// After a removal was saved: state.json follows, so Stream Deck keys drop the creator.
void AppModel::removeSaved(const Uuid& id, Done done) {
    inBackground([this, engine = m_engine, now = m_services.now, id, done] {
        try {
            SharedSnapshot beat = engine->heartbeat(now());
            return Done([this, beat = std::move(beat), id, done] {
                setSnapshot(beat);
                setPending(id, false);
                done();
            });
        } catch (const std::exception&) {
            return Done([this, id, done] {
                // The removal itself stands, since remove() has already published the list without
                // the creator. The retry is the ordinary loop, whose next heartbeat or pass shares
                // the status again.
                m_lastStorageError = QStringLiteral("Your creator was removed, but Stream Deck hasn\u2019t "
                                                    "updated yet. Retrying automatically.");
                setMessage(*m_lastStorageError);
                setPending(id, false);
                done();
            });
        }
    });
}

void AppModel::toggleNotifications(const CreatorSnapshot& entry, Done done) {
    if (!done)
        done = [] {};
    if (!engineOrSayWhy())
        return done();
    // The new value is the opposite of what the given entry shows, not of what the engine holds,
    // so two quick calls with the same entry ask for the same value. Both values are copied
    // because `entry` is a reference that may not last until the worker runs. The return type is
    // spelled out because the branches return different types.
    inBackground([this, engine = m_engine, now = m_services.now, on = !entry.creator.notifications,
                  id = entry.creator.id, done]() -> Done {
        auto fail = [this, done](const std::exception& e) {
            return Done([this, failure = toQString(e.what()), done] {
                setMessage(failure);
                done();
            });
        };
        try {
            engine->setNotifications(on, id);
        } catch (const std::exception& e) {
            return fail(e);
        }
        // The engine has accepted the change by now. A failing heartbeat does not undo it; the
        // message reports the failure and the list catches up with a later heartbeat or pass.
        try {
            SharedSnapshot beat = engine->heartbeat(now());
            return [this, beat = std::move(beat), done] {
                setSnapshot(beat);
                done();
            };
        } catch (const std::exception& e) {
            return fail(e);
        }
    });
}

void AppModel::open(const CreatorSnapshot& entry) {
    // Without a stream link from a check, the creator's profile page is opened instead. Whichever
    // link is chosen must pass the check for the creator's own platform.
    const std::string url = entry.observation.streamURL.value_or(entry.creator.profileURL());
    if (!SafeLink::allows(url, entry.creator.platform))
        return setMessage(QStringLiteral("The platform returned an invalid stream link."));
    openLink(url, [this](const QString& failure) { setMessage(failure); });
}

// Opens a checked link; `failed` gets the text to show when the browser could not be opened.
void AppModel::openLink(const std::string& url, std::function<void(QString failure)> failed) {
    QPointer<AppModel> self(this);
    m_services.urlOpener->openReporting(
        url, [self, failed = std::move(failed)](std::optional<std::string> failure) {
            // No failure text means the browser was opened. Testing `self` first also protects
            // callbacks such as the one from open(), which capture the model as a plain pointer.
            if (self && failure)
                failed(QStringLiteral("Could not open your browser: ") + toQString(*failure));
        });
}

} // namespace skyvane
