/*
 * Puts whole files on disk by filling a temporary beside the target and renaming it over, so
 * whoever opens the path gets the old contents or the new, not a mixture. The writer returns a
 * stamp built the same way as the one stampOf takes from a path, so a caller can compare the two
 * to learn whether the file is still the one it wrote. The target's folder must exist before a
 * write. Writer and cleanup share one temporary suffix, which is how leftovers of interrupted
 * writes are recognised.
 */
#include "SkyvaneCore/store/AtomicFile.h"

#include "SkyvaneCore/store/StorageError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace skyvane {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* action, int error) {
    throw StorageError("Could not " + std::string(action) + " “" + path.filename().string() +
                       "”: " + std::strerror(error) + ".");
}

// Seconds and nanoseconds fold into one count: 2 s and 5 ns give 2'000'000'005. The mask drops the
// file type bits, so the mode can be compared directly with kWrittenFileMode.
FileStamp stampFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint32_t>(st.st_mode & 07777)};
}

// Writes every byte of the pieces, one writev call for the usual short list.
int writeAll(int fd, std::span<const std::string_view> pieces) {
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    // Empty pieces are left out, so a writev that returns 0 means no progress, not that there was
    // nothing to send. With no bytes at all the loop is skipped and the result is success.
    for (const auto& piece : pieces)
        if (!piece.empty())
            iov.push_back({const_cast<char*>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < iov.size()) {
        // writev refuses more than IOV_MAX buffers, so a longer list goes out in batches.
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, iov.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        // A short write resumes where it stopped. With pieces of 10 and 5 bytes and n = 12, the
        // first is passed over, left becomes 2, and the second continues 2 bytes in with 3 to go.
        auto left = static_cast<std::size_t>(n);
        while (first < iov.size() && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (left) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return 0;
}

// mkstemp fills the six X with letters and digits.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

} // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stampFrom(st);
}

void createPrivateDirectories(const std::filesystem::path& dir) {
    struct stat existing {};
    if (::stat(dir.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return; // the usual case: one call instead of two per path component
    std::filesystem::path current;
    for (const auto& part : dir) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0) {
            // mkdir honours the umask; make the folder owner-only whatever it is.
            if (::chmod(current.c_str(), 0700) != 0)
                fail(current, "create the folder", errno);
            continue;
        }
        // Saved at once, because the stat below may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // EEXIST here means the name is taken by something that is not a reachable folder, so it
        // is reported as ENOTDIR.
        fail(current, "create the folder", error == EEXIST ? ENOTDIR : error);
    }
}

FileStamp writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                              bool durable) {
    // Rename cannot cross file systems, hence the same folder. mkstemp replaces the X in place, so
    // from then on pattern holds the real name that unlink and rename need.
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + std::string(kTemporarySuffix))).string();
    const int fd = ::mkstemp(pattern.data()); // created 0600
    if (fd < 0)
        fail(path, "write", errno);
    // The error is passed in because close and unlink may change errno. fail throws, so nothing
    // after a call to abandon runs.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        fail(path, "write", error);
    };
    if (const int error = writeAll(fd, pieces))
        abandon(error);
    if (::fchmod(fd, kWrittenFileMode) != 0)
        abandon(errno);
    // The bytes must reach the disk before the rename does; otherwise a power loss could leave the
    // new name on incomplete contents.
    if (durable && ::fsync(fd) != 0)
        abandon(errno);
    // Taken after the last write and the mode change, which would both alter it. The rename keeps
    // inode, size, modification time and mode, so this stamp matches a later stampOf(path).
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        abandon(errno);
    // close can still report a failed write, so it is checked before the old file is replaced.
    // abandon is not used from here on, since it would close the descriptor a second time.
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
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    return stampFrom(st);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable) {
    writeFileAtomically(path, std::span<const std::string_view>(&bytes, 1), durable);
}

bool isTemporaryOf(std::string_view entry, std::string_view file) {
    const std::size_t random = kTemporarySuffix.size() - 1;
    // For "state.json" the length must be 1 + 10 + 1 + 6 = 18. Checking it first keeps the
    // indexing and substr calls below in range.
    if (entry.size() != 1 + file.size() + 1 + random || entry[0] != '.' ||
        entry.substr(1, file.size()) != file || entry[1 + file.size()] != '.')
        return false;
    for (const char c : entry.substr(entry.size() - random))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

void removeStaleTemporaries(const std::filesystem::path& dir, std::span<const std::string_view> files,
                            std::chrono::seconds minAge) {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder)
        return; // no data folder yet: nothing was ever written
    const int dirFd = ::dirfd(folder);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The cutoff in the same unit as modifiedNanos: anything modified later than this is too young
    // to remove.
    const auto newest = std::chrono::duration_cast<std::chrono::nanoseconds>(now - minAge).count();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (std::none_of(files.begin(), files.end(),
                         [&](std::string_view f) { return isTemporaryOf(name, f); }))
            continue;
        struct stat st {};
        // Looked up relative to the open folder and without following links, so a link with a
        // temporary's name is left alone.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || stampFrom(st).modifiedNanos > newest)
            continue;
        // A leftover that cannot be removed costs only disk space; the next opening tries again.
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

} // namespace skyvane
