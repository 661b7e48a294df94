/*
 * Composes the whole message in the base-class initializer, so off macOS a status of -5 gives
 * "Keyring access failed (-5)." and so on.
 */
#include "SkyvaneApp/Credentials/VaultError.h"

#include "SkyvaneApp/Desktop/DesktopTerms.h"

#include <string>

namespace skyvane {

VaultError::VaultError(int status)
    : std::runtime_error(std::string(desktopTerms::kSecretStoreAtStart) + " access failed (" +
                         std::to_string(status) + "). Check this app\u2019s " + desktopTerms::kSecretStore +
                         " permission."),
      m_status(status) {}

} // namespace skyvane
