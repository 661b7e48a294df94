#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// A document that does not have the expected shape; what() names the key at fault.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace skyvane
