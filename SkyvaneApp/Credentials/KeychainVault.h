#pragma once

#include "SkyvaneApp/Desktop/SecretStore.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skyvane {

// The one place credentials are kept: one item per account of one service in the secret store.
// Holds no state of its own; copies share the store. Thread-safe as the store is.
// Store failures throw VaultError; a missing item is never one.
class KeychainVault {
public:
    KeychainVault(std::string service, std::shared_ptr<SecretStore> store);

    const std::string& service() const { return m_service; }

    // The stored bytes, or nothing when no item exists.
    std::optional<std::string> read(const std::string& account) const;
    // The stored bytes as UTF-8 text, invalid sequences as U+FFFD; AdapterError::notConnected when missing.
    std::string string(const std::string& account) const;
    // Creates the item or replaces its bytes.
    void write(std::string_view data, const std::string& account) const;
    // Removes the item; a missing item is not an error.
    void remove(const std::string& account) const;

private:
    std::string m_service;
    std::shared_ptr<SecretStore> m_store;
};

} // namespace skyvane
