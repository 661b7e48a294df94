#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// Registering or unregistering the login item failed; what() is the user-facing text.
class LoginItemError : public std::runtime_error {
public:
    explicit LoginItemError(const std::string& what) : std::runtime_error(what) {}
};

// The application as an item started when the user logs in.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Both throw LoginItemError and leave the previous registration as it was on failure.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace skyvane
