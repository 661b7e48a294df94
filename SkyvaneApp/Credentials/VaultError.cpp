#include "VaultError.h"

#include <string>

namespace skyvane {

VaultError::VaultError(int status)
    : std::runtime_error("Keychain access failed (" + std::to_string(status) +
                         "). Check this app\u2019s Keychain permission."),
      m_status(status) {}

} // namespace skyvane
