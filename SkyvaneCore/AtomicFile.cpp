/*
 * Writes files by replacing them whole, and creates folders that only their owner can enter.
 * Failures from either function go through fail(), which names just the last path component and
 * the system's reason.
 */
#include "AtomicFile.h"

#include "StorageError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* action, int error) {
    throw StorageError("Could not " + std::string(action) + " “" + path.filename().string() +
                       "”: " + std::strerror(error) + ".");
}

} // namespace

void createPrivateDirectories(const std::filesystem::path& dir) {
    std::filesystem::path current;
    for (const auto& part : dir) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // mkdir honours the umask; make the folder owner-only whatever it is.
            if (::chmod(current.c_str(), 0700) != 0)
                fail(current, "create the folder", errno);
            continue;
        }
        // Saved at once, because the stat() below may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // EEXIST here means something other than a usable folder has the name, so it is reported
        // as "not a directory".
        fail(current, "create the folder", error == EEXIST ? ENOTDIR : error);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable) {
    // The temporary sits in the target's folder because rename() cannot cross file systems.
    // mkstemp() replaces the X's in place, so the string then holds the real name for unlink() and
    // rename().
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data()); // created 0600
    if (fd < 0)
        fail(path, "write", errno);
    // Takes the error by value, so errno is read before close() and unlink() can change it.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        fail(path, "write", error);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        // A write may be partial: if 4 of 10 bytes went out, the next round sends 6 from offset 4.
        written += static_cast<size_t>(n);
    }
    if (::fchmod(fd, 0600) != 0)
        abandon(errno);
    // The contents must reach the disk before the rename, or a crash could leave the new name on
    // incomplete data.
    if (durable && ::fsync(fd) != 0)
        abandon(errno);
    // abandon() is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        fail(path, "write", error);
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        fail(path, "write", error);
    }
    if (durable) {
        // The rename itself lasts only once the folder is synced.
        const int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Failures here are not reported: the new file is already in place.
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
}

} // namespace skyvane
