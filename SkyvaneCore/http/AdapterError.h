#pragma once

#include "SkyvaneCore/base/Time.h"
#include "SkyvaneCore/model/LiveState.h"

#include <stdexcept>
#include <string>

namespace skyvane {

// The failure of a platform check; what() is the text the user reads under a creator.
class AdapterError : public std::runtime_error {
public:
    enum class Kind { rateLimited, service, notConnected, unauthorized, invalidResponse, missingCreator };

    static AdapterError rateLimited(TimePoint resetAt);
    static AdapterError service(int status);
    static AdapterError notConnected();
    static AdapterError unauthorized();
    static AdapterError invalidResponse();
    static AdapterError missingCreator();

    Kind kind() const { return m_kind; }
    // The state a failed creator shows: notConnected for notConnected and unauthorized, else error.
    LiveState state() const;
    TimePoint resetAt() const { return m_resetAt; } // rateLimited only
    int status() const { return m_status; }         // service only

private:
    AdapterError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
    Kind m_kind;
    TimePoint m_resetAt{};
    int m_status = 0;
};

} // namespace skyvane
