#pragma once

#include <stdexcept>
#include <string>

namespace skyvane {

// A file of the data folder could not be read or written; what() is the user-facing text.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace skyvane
