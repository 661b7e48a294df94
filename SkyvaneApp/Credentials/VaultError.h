#pragma once

#include <stdexcept>

namespace skyvane {

// A failed secret-store call, with its status (see secretStatus in SecretStore.h); what() is
// "Keyring access failed (<status>). Check this app’s keyring permission." (on macOS: Keychain)
class VaultError : public std::runtime_error {
public:
    explicit VaultError(int status);
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace skyvane
