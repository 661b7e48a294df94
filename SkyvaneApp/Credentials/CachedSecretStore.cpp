#include "SkyvaneApp/Credentials/CachedSecretStore.h"

namespace skyvane {

CachedSecretStore::CachedSecretStore(std::shared_ptr<SecretStore> store, NowFunction now)
    : m_store(std::move(store)), m_now(std::move(now)) {}

std::optional<std::string> CachedSecretStore::read(const std::string& service,
                                                   const std::string& account) const {
    Key key{service, account};
    std::uint64_t changes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_answers.find(key); it != m_answers.end()) {
            // A clock set back counts as expired too.
            const double age = secondsBetween(it->second.readAt, m_now());
            if (age >= 0 && age < kLifetime)
                return it->second.bytes;
            m_answers.erase(it);
        }
        changes = m_changes;
    }
    // Not under the lock: the service may wait on an unlock prompt.
    const TimePoint readAt = m_now();
    std::optional<std::string> bytes = m_store->read(service, account);
    std::lock_guard lock(m_mutex);
    if (changes == m_changes)
        m_answers[std::move(key)] = Answer{bytes, readAt};
    return bytes;
}

void CachedSecretStore::write(const std::string& service, const std::string& account,
                              std::string_view bytes) {
    const Key key{service, account};
    forget(key);
    try {
        m_store->write(service, account, bytes);
    } catch (...) {
        forget(key); // the item may or may not have changed: read it again
        throw;
    }
    forget(key);
}

void CachedSecretStore::remove(const std::string& service, const std::string& account) {
    const Key key{service, account};
    forget(key);
    try {
        m_store->remove(service, account);
    } catch (...) {
        forget(key);
        throw;
    }
    forget(key);
}

// Before the change, so no read answers from memory while it runs; after it, so no read that ran
// meanwhile keeps what it saw.
void CachedSecretStore::forget(const Key& key) {
    std::lock_guard lock(m_mutex);
    ++m_changes;
    m_answers.erase(key);
}

} // namespace skyvane
