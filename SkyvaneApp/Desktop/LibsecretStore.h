#pragma once

#include "SkyvaneApp/Desktop/SecretStore.h"

namespace skyvane {

// The Secret Service over libsecret's synchronous calls: items in the default collection, found by
// the attributes "service" and "account"; bytes stored exactly (NUL bytes and invalid UTF-8 too).
// A locked item is refused with secretStatus::kDenied, never reported missing or removed.
// Stateless; usable from any thread. Each call may wait on the session bus or an unlock prompt.
class LibsecretStore : public SecretStore {
public:
    std::optional<std::string> read(const std::string& service, const std::string& account) const override;
    void write(const std::string& service, const std::string& account, std::string_view bytes) override;
    void remove(const std::string& service, const std::string& account) override;
};

} // namespace skyvane
