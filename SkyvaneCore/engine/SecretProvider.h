#pragma once

#include <functional>
#include <string>

namespace skyvane {

// Reads a stored key or token at every call; throws (AdapterError::notConnected when there is none).
// Called from the adapter's thread.
using SecretProvider = std::function<std::string()>;

} // namespace skyvane
