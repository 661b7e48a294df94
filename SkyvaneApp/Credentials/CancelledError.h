#pragma once

#include <stdexcept>

namespace skyvane {

// Waiting work ended because its stop token was triggered (a sign-in the user cancelled).
class CancelledError : public std::runtime_error {
public:
    CancelledError() : std::runtime_error("Sign-in cancelled.") {}
};

} // namespace skyvane
