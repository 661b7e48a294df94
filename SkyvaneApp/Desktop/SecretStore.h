#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skyvane {

// Fixed statuses for secret-store failures; negative, and the numbers the Keychain uses for the
// same failures, so a report reads the same on every system:
//   kUnavailable: no secret service answers on the session bus, or it has no default collection;
//   kDenied:      the collection is locked, access was denied, or the unlock prompt was dismissed;
//   kFailed:      any other failure of the service or of the bus call.
namespace secretStatus {
inline constexpr int kUnavailable = -25291;
inline constexpr int kDenied = -25293;
inline constexpr int kFailed = -26276;
} // namespace secretStatus

// A failed secret-store call; status() is one of secretStatus.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(int status)
        : std::runtime_error("The secret store refused the call (" + std::to_string(status) + ")."),
          m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

// Secrets as bytes, one per (service, account). Implementations are usable from any thread; those
// over a real service keep nothing in memory. Every failure throws SecretStoreError, never falls
// back to a file.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored bytes, or nothing when no item exists.
    virtual std::optional<std::string> read(const std::string& service, const std::string& account) const = 0;
    // Creates the item or replaces its bytes; a failed write leaves the old item as it was.
    virtual void write(const std::string& service, const std::string& account, std::string_view bytes) = 0;
    // Removes the item; a missing item is not an error.
    virtual void remove(const std::string& service, const std::string& account) = 0;
};

} // namespace skyvane
