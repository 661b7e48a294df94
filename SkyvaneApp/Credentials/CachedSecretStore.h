#pragma once

#include "SkyvaneApp/Desktop/SecretStore.h"
#include "SkyvaneCore/base/Time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace skyvane {

// The secret store as the checks read it: each item is read once and then answered from memory
// (a missing item too), so a pass asks the secret service nothing. A write or removal through this
// store makes the next read go to the service; an answer older than kLifetime is read again, so an
// item changed outside the application is seen within half an hour. Failures are never kept.
// Usable from any thread; a read that began before a change does not keep its older answer.
class CachedSecretStore : public SecretStore {
public:
    static constexpr double kLifetime = 30 * 60;

    CachedSecretStore(std::shared_ptr<SecretStore> store, NowFunction now);

    std::optional<std::string> read(const std::string& service, const std::string& account) const override;
    void write(const std::string& service, const std::string& account, std::string_view bytes) override;
    void remove(const std::string& service, const std::string& account) override;

private:
    struct Answer {
        std::optional<std::string> bytes;
        TimePoint readAt;
    };
    using Key = std::pair<std::string, std::string>;

    void forget(const Key& key);

    std::shared_ptr<SecretStore> m_store;
    NowFunction m_now;
    mutable std::mutex m_mutex;
    mutable std::map<Key, Answer> m_answers;
    std::uint64_t m_changes = 0; // counts writes and removals begun here
};

} // namespace skyvane
