#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// The request did not produce a reply: no connection, timeout, or cancellation.
// Not an AdapterError: checks that fail this way read "Could not reach the platform. Retrying automatically."
class TransportError : public std::runtime_error {
public:
    enum class Kind { failed, timedOut, cancelled };

    TransportError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace skyvane
