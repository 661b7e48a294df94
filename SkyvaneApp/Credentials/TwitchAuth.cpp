/*
 * Runs Twitch sign-in, import and renewal against one OAuth base address. Each flow notes the
 * epoch before its network calls and carries it to store, which refuses to write once the epoch
 * has moved. Sign-in and import meet in saveValidated; credentials answers from the cache or goes
 * through checkedOrRenewed, which may continue into refresh and storeRefreshed. Where both mutexes
 * are needed, m_storeMutex is taken first.
 */
#include "SkyvaneApp/Credentials/TwitchAuth.h"

#include "SkyvaneApp/Credentials/CancelledError.h"
#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneCore/base/JsonRead.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/http/HTTP.h"
#include "SkyvaneCore/model/Hosts.h"
#include "SkyvaneCore/model/InputError.h"

#include <algorithm>
#include <utility>

namespace skyvane {

namespace {

constexpr const char* kAccount = "twitch";
constexpr double kValidationLifetime = 3500; // seconds a validation is trusted
constexpr long long kRefreshMargin = 120;    // seconds left at which a token is renewed
constexpr long long kMinInterval = 5;
constexpr long long kSlowDownStep = 5;
constexpr long long kLongestSignIn = 1800;

// Cuts whitespace at both ends and keeps it inside; text of whitespace alone gives an empty
// string. For two spaces, "ab" and a space, first is 2 and the last kept index 3, so two
// characters are copied.
std::string trimmed(const std::string& s) {
    constexpr const char* kSpace = " \t\n\r\v\f";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancelledError();
}

enum class PollAnswer { pending, slowDown, other };

PollAnswer pollAnswer(const HTTPReply& reply) {
    const auto e = HTTP::decode<TwitchOAuthError>(reply.data);
    // The word is accepted in either field of the error body.
    const auto is = [&](const char* word) { return e.message == word || e.error == word; };
    if (is("authorization_pending"))
        return PollAnswer::pending;
    if (is("slow_down"))
        return PollAnswer::slowDown;
    return PollAnswer::other;
}

} // namespace

std::string TwitchAuth::defaultOAuthBase() {
    return "https://" + std::string(hosts::kTwitchOAuth);
}

TwitchAuth::TwitchAuth(KeychainVault vault, std::shared_ptr<const HTTPTransport> http, NowFunction now,
                       std::shared_ptr<Sleeper> sleeper, std::string oauthBase)
    : m_vault(std::move(vault)), m_http(std::move(http)), m_now(std::move(now)),
      m_sleeper(std::move(sleeper)), m_base(std::move(oauthBase)) {}

HTTPReply TwitchAuth::send(const HTTPRequest& request, std::stop_token stop) const {
    return m_http->send(request, std::move(stop));
}

bool TwitchAuth::connected() const {
    try {
        return m_vault.read(kAccount).has_value();
    } catch (const VaultError&) {
        return false; // an unreadable store counts as not connected
    }
}

void TwitchAuth::disconnect() {
    // Held across the removal, so a store already under way finishes first and its item is then
    // deleted, while one that comes later finds the epoch moved and throws.
    std::lock_guard storeLock(m_storeMutex);
    m_vault.remove(kAccount);
    // Taken only after the vault call: a removal that throws never reaches the resets, and cached
    // answers are not held up while the secret service works.
    std::lock_guard lock(m_mutex);
    m_cached.reset();
    m_validatedAt.reset();
    ++m_epoch;
}

DeviceCode TwitchAuth::begin(const std::string& clientID, std::stop_token stop) {
    if (clientID.empty())
        throw InputError::invalid("Enter your registered Twitch public client ID first.");
    const auto request = HTTP::form(m_base + "/oauth2/device", {{"client_id", clientID}, {"scopes", ""}});
    const auto reply = send(request, stop);
    return HTTP::decode<DeviceCode>(HTTP::checked(reply, m_now()));
}

void TwitchAuth::complete(const std::string& clientID, const DeviceCode& code, std::stop_token stop) {
    // Noted before the first wait, so a disconnect or another new connection during the polling
    // makes the final store throw instead of overwriting it.
    const std::uint64_t epoch = [&] {
        std::lock_guard lock(m_mutex);
        return m_epoch;
    }();
    // A lifetime of 600 seconds is used as it is, and 7200 is cut to 1800. With zero the first
    // test in the loop already fails and no poll is sent.
    const TimePoint deadline =
        addSeconds(m_now(), static_cast<double>(std::min(code.expires_in, kLongestSignIn)));
    // An answer below five seconds, zero included, is raised to five. Each slow_down then adds
    // five for the rest of this sign-in: 5, 10, 15.
    long long interval = std::max(code.interval, kMinInterval);
    const auto poll = HTTP::form(m_base + "/oauth2/token",
                                 {{"client_id", clientID},
                                  {"device_code", code.device_code},
                                  {"scopes", ""},
                                  {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}});
    for (;;) {
        // Tested before the sleep, not after it, so a wait that begins just ahead of the deadline
        // is still followed by one last poll.
        if (!(m_now() < deadline))
            throw InputError::invalid("The sign-in code expired. Choose Connect Twitch to try again.");
        m_sleeper->sleep(static_cast<double>(interval), stop);
        throwIfStopped(stop);
        const auto reply = send(poll, stop);
        if (reply.status == 400) {
            const auto answer = pollAnswer(reply);
            if (answer == PollAnswer::pending)
                continue;
            if (answer == PollAnswer::slowDown) {
                interval += kSlowDownStep;
                continue;
            }
        }
        // Any reply but pending or slow_down ends the loop here, by storing the token or by
        // throwing; nothing else is polled again.
        const auto token = HTTP::decode<TwitchToken>(HTTP::checked(reply, m_now()));
        throwIfStopped(stop);
        saveValidated({clientID, token.access_token, token.refresh_token}, epoch, stop);
        return;
    }
}

void TwitchAuth::signIn(const std::string& clientID, const SignInProgress& progress, std::stop_token stop) {
    if (progress.requesting)
        progress.requesting();
    const auto code = begin(clientID, stop);
    // A sign-in stopped during the device request must not go on to show its code. The callbacks
    // run on the calling thread with no mutex held.
    throwIfStopped(stop);
    if (progress.codeReady)
        progress.codeReady(code);
    complete(clientID, code, stop);
}

void TwitchAuth::importToken(const std::string& clientID, const std::string& token, std::stop_token stop) {
    const std::uint64_t epoch = [&] {
        std::lock_guard lock(m_mutex);
        return m_epoch;
    }();
    // A pasted token comes without a refresh token, so it cannot be renewed: once it is refused or
    // near its end, refresh throws unauthorized.
    saveValidated({trimmed(clientID), trimmed(token), std::nullopt}, epoch, stop);
}

TwitchValidation TwitchAuth::validate(const TwitchCredentials& credentials, std::stop_token stop) const {
    const auto request = HTTP::request(m_base + "/oauth2/validate", {},
                                       {{"Authorization", "OAuth " + credentials.accessToken}});
    const auto reply = send(request, stop);
    auto validation = HTTP::decode<TwitchValidation>(HTTP::checked(reply, m_now()));
    // This is an InputError and not an unauthorized AdapterError, so checkedOrRenewed passes it on
    // instead of spending the refresh token.
    if (validation.client_id != credentials.clientID)
        throw InputError::invalid("This token belongs to a different Twitch client ID.");
    return validation;
}

// A new connection (sign-in or import): stored only when valid and nothing superseded it; it
// then starts a new epoch, so older work cannot overwrite it.
void TwitchAuth::saveValidated(const TwitchCredentials& credentials, std::uint64_t epoch,
                               std::stop_token stop) {
    try {
        validate(credentials, stop);
    } catch (...) {
        throwIfStale(epoch);
        throw;
    }
    throwIfStopped(stop);
    store(credentials, epoch, true, true);
}

bool TwitchAuth::stale(std::uint64_t epoch) const {
    std::lock_guard lock(m_mutex);
    return epoch != m_epoch;
}

void TwitchAuth::throwIfStale(std::uint64_t epoch) const {
    if (stale(epoch))
        throw AdapterError::notConnected();
}

// The secret-store call runs outside m_mutex; m_storeMutex keeps the epoch from moving between
// the check and the caching, since only holders of it move the epoch.
void TwitchAuth::store(const TwitchCredentials& credentials, std::uint64_t epoch, bool validated,
                       bool newConnection) {
    std::lock_guard storeLock(m_storeMutex);
    throwIfStale(epoch);
    // The vault comes before the cache: if the write throws, the cached pair, its time and the
    // epoch stay as they were.
    m_vault.write(json::dump(nlohmann::json(credentials), false), kAccount);
    // A pair that was not validated gets no time, and credentials needs one for its shortcut, so
    // the pair is checked before it is handed out.
    const auto validatedAt = validated ? std::optional<TimePoint>(m_now()) : std::nullopt;
    std::lock_guard lock(m_mutex);
    m_cached = credentials;
    m_validatedAt = validatedAt;
    if (newConnection)
        ++m_epoch;
}

TwitchCredentials TwitchAuth::load() const {
    const auto bytes = m_vault.read(kAccount);
    if (!bytes)
        throw AdapterError::notConnected();
    return json::parse(*bytes).get<TwitchCredentials>();
}

TwitchCredentials TwitchAuth::credentials(std::stop_token stop) {
    std::optional<TwitchCredentials> cached;
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(m_mutex);
        // A pair validated 3499 seconds ago is returned without any network call; at 3500 it is
        // validated again.
        if (m_cached && m_validatedAt && secondsBetween(*m_validatedAt, m_now()) < kValidationLifetime)
            return *m_cached;
        cached = m_cached;
        // Copied under the same lock as the pair, so the two belong together; read later, the
        // epoch could be that of a newer connection.
        epoch = m_epoch;
    }
    try {
        // The vault is read only when nothing is cached, and outside m_mutex, as it may block.
        return checkedOrRenewed(cached ? *cached : load(), epoch, stop);
    } catch (...) {
        throwIfStale(epoch); // superseded while it ran: its outcome, good or bad, no longer counts
        throw;
    }
}

TwitchCredentials TwitchAuth::checkedOrRenewed(const TwitchCredentials& current, std::uint64_t epoch,
                                               std::stop_token stop) {
    bool renew = false;
    try {
        const auto validation = validate(current, stop);
        // With 120 seconds left the token is renewed, with 121 it is kept. A reply that gives no
        // expiry leads to no renewal.
        renew = validation.expires_in && *validation.expires_in <= kRefreshMargin;
    } catch (const AdapterError& e) {
        // Only a refusal leads to a refresh. Other failures say nothing about the token, so they
        // go to the caller and the refresh token is not spent.
        if (e.kind() != AdapterError::Kind::unauthorized)
            throw;
        renew = true;
    }
    if (renew)
        return refresh(current, epoch, stop);
    std::lock_guard lock(m_mutex);
    // The validation ran without the lock, so the epoch is compared again in the same locked
    // section that updates the cache.
    if (epoch != m_epoch)
        throw AdapterError::notConnected();
    // A refresh that ended meanwhile cached a newer pair; the older one must not replace it.
    if (m_cached && *m_cached != current)
        return *m_cached;
    m_cached = current;
    m_validatedAt = m_now();
    return current;
}

TwitchCredentials TwitchAuth::refresh(const TwitchCredentials& current, std::uint64_t epoch,
                                      std::stop_token stop) {
    if (!current.refreshToken)
        throw AdapterError::unauthorized();
    throwIfStale(epoch); // a superseded connection's refresh token is not spent
    const auto request = HTTP::form(m_base + "/oauth2/token", {{"client_id", current.clientID},
                                                               {"refresh_token", *current.refreshToken},
                                                               {"grant_type", "refresh_token"}});
    const auto reply = send(request, stop);
    const auto token = HTTP::decode<TwitchToken>(HTTP::checked(reply, m_now()));
    // A reply without a new refresh token keeps the current one, so the connection can still be
    // renewed next time.
    TwitchCredentials renewed{current.clientID, token.access_token,
                              token.refresh_token ? token.refresh_token : current.refreshToken};
    storeRefreshed(renewed, epoch, stop);
    return renewed;
}

// Refresh tokens are single-use: once Twitch issued a new pair, the old one is spent. So the new
// pair is kept unless its validation refuses it; a validation that merely failed is reported
// after storing, and the next call validates again.
void TwitchAuth::storeRefreshed(const TwitchCredentials& renewed, std::uint64_t epoch, std::stop_token stop) {
    try {
        validate(renewed, stop);
    } catch (const AdapterError& e) {
        if (e.kind() == AdapterError::Kind::unauthorized)
            throw;
        // If this store throws, because the epoch moved or the vault failed, its error takes the
        // place of the validation's.
        store(renewed, epoch, false, false);
        throw;
    } catch (const InputError&) {
        throw; // another client's token
    } catch (const std::exception&) {
        store(renewed, epoch, false, false);
        throw;
    }
    // A renewal continues the same connection, so it leaves the epoch alone and other calls that
    // noted it stay valid.
    store(renewed, epoch, true, false);
}

} // namespace skyvane
