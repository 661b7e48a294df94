#pragma once

#include "SkyvaneCore/http/TransportError.h"

#include <stop_token>

namespace skyvane {

// Adapters call this before each request, so a cancelled pass sends nothing more.
inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw TransportError(TransportError::Kind::cancelled, "The check was cancelled.");
}

} // namespace skyvane
