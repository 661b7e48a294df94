/*
 * Builds the failures that adapters throw, each pairing a kind with the text shown to the user;
 * the engine's failureBatch turns state, text and reset time into one observation per creator.
 */
#include "SkyvaneCore/http/AdapterError.h"

namespace skyvane {

AdapterError AdapterError::rateLimited(TimePoint resetAt) {
    AdapterError e(Kind::rateLimited,
                   "The platform rate limit was reached. Checks will resume automatically.");
    // failureBatch moves the retry to this time only when it is later than the ordinary back-off.
    e.m_resetAt = resetAt;
    return e;
}

AdapterError AdapterError::service(int status) {
    AdapterError e(Kind::service,
                   "The platform could not complete the check (HTTP " + std::to_string(status) + ").");
    // The text carries the code as well: 503 reads "(HTTP 503)".
    e.m_status = status;
    return e;
}

AdapterError AdapterError::notConnected() {
    return {Kind::notConnected, "Connect this platform in Settings."};
}

AdapterError AdapterError::unauthorized() {
    return {Kind::unauthorized, "Access expired or was denied. Reconnect in Settings."};
}

AdapterError AdapterError::invalidResponse() {
    return {Kind::invalidResponse, "The platform returned an unexpected response."};
}

AdapterError AdapterError::missingCreator() {
    return {Kind::missingCreator, "Creator not found. Check the username or channel ID."};
}

LiveState AdapterError::state() const {
    return m_kind == Kind::notConnected || m_kind == Kind::unauthorized ? LiveState::notConnected
                                                                        : LiveState::error;
}

} // namespace skyvane
