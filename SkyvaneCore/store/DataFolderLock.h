#pragma once

#include "SkyvaneCore/store/StorageError.h"

#include <filesystem>

namespace skyvane {

// Another process holds the data folder's lock.
class DataFolderInUse : public StorageError {
public:
    using StorageError::StorageError;
};

// Keeps every other process off the data folder while it lives: an exclusive flock on the
// folder's kFileName, taken by the one process that writes the folder's files and held for that
// process's life (the system drops it when the process ends, a crash included). The file itself
// stays: removing it would let a second process lock a new file of the same name. Readers of
// state.json never take it. Independent of any bus or session.
class DataFolderLock {
public:
    static constexpr const char* kFileName = "skyvane.lock";

    // Creates the folder as the store does (0700, existing folders as they are) and the lock file
    // (0600, never through a link), and takes the lock without waiting. Throws DataFolderInUse
    // when another process has it, StorageError when the folder or file cannot be had.
    explicit DataFolderLock(const std::filesystem::path& directory);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace skyvane
