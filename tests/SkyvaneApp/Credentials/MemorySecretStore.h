#pragma once

#include "SkyvaneApp/Desktop/SecretStore.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace skyvane::test {

// An in-memory secret store; failWith(status) makes every call throw until cleared. onCall, when
// set, runs at the start of every call ("read", "write" or "remove") outside the store's lock, so
// a test can hold a call there as a slow unlock prompt would; set it only while no call runs.
class MemorySecretStore : public SecretStore {
public:
    std::function<void(const std::string& op)> onCall;

    std::optional<std::string> read(const std::string& service, const std::string& account) const override {
        called("read");
        std::lock_guard lock(m_mutex);
        failIfAsked();
        auto it = m_items.find({service, account});
        return it == m_items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void write(const std::string& service, const std::string& account, std::string_view bytes) override {
        called("write");
        std::lock_guard lock(m_mutex);
        failIfAsked();
        m_items[{service, account}] = std::string(bytes);
    }
    void remove(const std::string& service, const std::string& account) override {
        called("remove");
        std::lock_guard lock(m_mutex);
        failIfAsked();
        m_items.erase({service, account});
    }

    void failWith(std::optional<int> status) {
        std::lock_guard lock(m_mutex);
        m_fail = status;
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

private:
    void called(const char* op) const {
        if (onCall)
            onCall(op);
    }
    void failIfAsked() const {
        if (m_fail)
            throw SecretStoreError(*m_fail);
    }

    mutable std::mutex m_mutex;
    std::optional<int> m_fail;
    std::map<std::pair<std::string, std::string>, std::string> m_items;
};

} // namespace skyvane::test
