#pragma once

#include "SkyvaneApp/Credentials/KeychainVault.h"
#include "SkyvaneApp/Credentials/Sleeper.h"
#include "SkyvaneApp/Credentials/TwitchOAuthReplies.h"
#include "SkyvaneCore/adapters/twitch/TwitchCredentials.h"
#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/http/HTTPTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace skyvane {

// Signs the user in to Twitch by device code (or a pasted token), keeps the token pair in the
// vault's "twitch" item and hands out valid credentials, validating at most once an hour and
// refreshing when close to expiry or refused. Thread-safe: state sits behind one mutex that is
// never held while waiting on the network, the secret store or a sleep, so calls interleave where
// they wait and a cached answer never waits behind an unlock prompt. Writes and removals of the
// item are serialised by a second mutex.
// Disconnecting, signing in or importing starts a new epoch; a validation or refresh begun in an
// older one is discarded and its caller gets AdapterError::notConnected, whatever its outcome.
class TwitchAuth {
public:
    // Progress of signIn(): requesting before the device request, codeReady once Twitch answered
    // (it may throw to abandon the sign-in, e.g. for a link it will not open).
    struct SignInProgress {
        std::function<void()> requesting;
        std::function<void(const DeviceCode&)> codeReady;
    };

    static std::string defaultOAuthBase();

    TwitchAuth(KeychainVault vault, std::shared_ptr<const HTTPTransport> http, NowFunction now,
               std::shared_ptr<Sleeper> sleeper, std::string oauthBase = defaultOAuthBase());

    // Whether a "twitch" item exists (any content); false on a vault error. No network.
    bool connected() const;
    // Deletes the item and forgets the cache; VaultError leaves both.
    void disconnect();
    // Starts a device sign-in; the client ID must not be empty.
    DeviceCode begin(const std::string& clientID, std::stop_token stop = {});
    // Polls until the user approved the code, then validates and stores the token.
    // CancelledError when stop is triggered during a wait or before storing.
    void complete(const std::string& clientID, const DeviceCode& code, std::stop_token stop = {});
    // begin() then complete(), reporting progress.
    void signIn(const std::string& clientID, const SignInProgress& progress, std::stop_token stop = {});
    // Validates and stores a pasted access token (both strings trimmed).
    void importToken(const std::string& clientID, const std::string& token, std::stop_token stop = {});
    // Valid credentials for a Twitch request.
    TwitchCredentials credentials(std::stop_token stop = {});

private:
    TwitchValidation validate(const TwitchCredentials& credentials, std::stop_token stop) const;
    void saveValidated(const TwitchCredentials& credentials, std::uint64_t epoch, std::stop_token stop);
    TwitchCredentials checkedOrRenewed(const TwitchCredentials& current, std::uint64_t epoch,
                                       std::stop_token stop);
    TwitchCredentials refresh(const TwitchCredentials& current, std::uint64_t epoch, std::stop_token stop);
    void storeRefreshed(const TwitchCredentials& renewed, std::uint64_t epoch, std::stop_token stop);
    // Writes the item and caches the pair unless the epoch moved on; a new connection then starts
    // a new epoch.
    void store(const TwitchCredentials& credentials, std::uint64_t epoch, bool validated, bool newConnection);
    TwitchCredentials load() const;
    bool stale(std::uint64_t epoch) const;
    void throwIfStale(std::uint64_t epoch) const;
    HTTPReply send(const HTTPRequest& request, std::stop_token stop) const;

    KeychainVault m_vault;
    std::shared_ptr<const HTTPTransport> m_http;
    NowFunction m_now;
    std::shared_ptr<Sleeper> m_sleeper;
    std::string m_base;

    // Held around each write or removal of the item with its epoch check; m_epoch changes only
    // under it. Taken before m_mutex, never by the cached path.
    std::mutex m_storeMutex;
    mutable std::mutex m_mutex;
    std::optional<TwitchCredentials> m_cached;
    std::optional<TimePoint> m_validatedAt;
    std::uint64_t m_epoch = 0;
};

} // namespace skyvane
