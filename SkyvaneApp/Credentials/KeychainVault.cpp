/*
 * Passes reads, writes and removals to the secret store under one fixed service name, and turns a
 * SecretStoreError into a VaultError built from its status, so callers need not know the store's
 * own error type.
 */
#include "SkyvaneApp/Credentials/KeychainVault.h"

#include "SkyvaneApp/Credentials/Utf8Lossy.h"
#include "SkyvaneApp/Credentials/VaultError.h"
#include "SkyvaneCore/http/AdapterError.h"

#include <utility>

namespace skyvane {

KeychainVault::KeychainVault(std::string service, std::shared_ptr<SecretStore> store)
    : m_service(std::move(service)), m_store(std::move(store)) {}

std::optional<std::string> KeychainVault::read(const std::string& account) const {
    try {
        return m_store->read(m_service, account);
    } catch (const SecretStoreError& e) {
        throw VaultError(e.status());
    }
}

std::string KeychainVault::string(const std::string& account) const {
    const auto bytes = read(account);
    // Only a missing item counts as not connected. An item with no bytes still gives an optional
    // that holds a value, so it passes this test and is decoded.
    if (!bytes)
        throw AdapterError::notConnected();
    return decodeUtf8Lossy(*bytes);
}

void KeychainVault::write(std::string_view data, const std::string& account) const {
    try {
        m_store->write(m_service, account, data);
    } catch (const SecretStoreError& e) {
        throw VaultError(e.status());
    }
}

void KeychainVault::remove(const std::string& account) const {
    try {
        m_store->remove(m_service, account);
    } catch (const SecretStoreError& e) {
        throw VaultError(e.status());
    }
}

} // namespace skyvane
