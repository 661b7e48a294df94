/*
 * Ties the watchlist and the snapshot to their two files in one folder. Loading reads and decodes;
 * saving encodes and passes the bytes to write, which makes the folder if needed and replaces the
 * file atomically. Callers that hold encoded bytes enter one step later and get the same
 * durability: tracking.json is synced to disk, state.json is not.
 */
#include "SkyvaneCore/store/TrackingStore.h"

#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/AtomicFile.h"
#include "SkyvaneCore/store/StorageError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

std::filesystem::path TrackingStore::standardDirectory() {
    std::filesystem::path base;
    const char* home = std::getenv("HOME");
#ifdef __APPLE__
    base = std::filesystem::path(home ? home : "/tmp") / "Library" / "Application Support";
#else
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts. An unset, empty or relative value such as "data" falls back to
    // the home folder, so the location does not depend on the working directory.
    if (dataHome && dataHome[0] == '/')
        base = dataHome;
    else
        base = std::filesystem::path(home && home[0] ? home : "/tmp") / ".local" / "share";
#endif
    return base / "Mossgate Applications" / "Skyvane";
}

std::string readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StorageError("Could not read “" + path.filename().string() + "”: " + std::strerror(errno) +
                           ".");
    std::string bytes;
    char buf[65536];
    for (;;) {
        // Reads until end of file instead of trusting a size taken beforehand, so a file that
        // grows meanwhile is still read to its end.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw StorageError("Could not read “" + path.filename().string() + "”: " + std::strerror(error) +
                               ".");
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

SavedTracking TrackingStore::load() const {
    std::optional<TrackingBytes> onDisk;
    return load(onDisk);
}

SavedTracking TrackingStore::load(std::optional<TrackingBytes>& onDisk) const {
    // Cleared first, so a missing file or an exception leaves the caller with nothing rather than
    // with the bytes of an earlier load.
    onDisk.reset();
    const auto path = trackingFile();
    struct stat st {};
    // Only ENOENT means an empty watchlist. Other failures go on to the read, to surface there as
    // an error instead of passing for an empty list that a later save would write.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    // Stamped before reading: a change while it is read makes the stamp stale, never the bytes.
    const auto stamp = stampOf(path);
    std::string bytes = readWholeFile(path);
    SavedTracking tracking = decodeSavedTracking(bytes);
    // Filled only after decoding succeeded, so bytes that do not decode are not remembered as the
    // file's known contents.
    if (stamp)
        onDisk = TrackingBytes{std::move(bytes), *stamp};
    return tracking;
}

void TrackingStore::save(const SavedTracking& tracking) const {
    saveEncoded(encodeSavedTracking(tracking));
}

void TrackingStore::exportSnapshot(const Snapshot& snapshot) const {
    const std::string bytes = encodeSnapshot(snapshot);
    const std::string_view piece = bytes;
    exportEncoded(std::span(&piece, 1));
}

FileStamp TrackingStore::saveEncoded(std::string_view bytes) const {
    return write(std::span(&bytes, 1), "tracking.json", true);
}

FileStamp TrackingStore::exportEncoded(std::span<const std::string_view> pieces) const {
    // Rewritten from memory every few seconds: atomic, but not worth an fsync.
    return write(pieces, "state.json", false);
}

FileStamp TrackingStore::write(std::span<const std::string_view> pieces, const char* name,
                               bool durable) const {
    // Done on each write, so a folder removed while the program runs is made again.
    createPrivateDirectories(m_directory);
    return writeFileAtomically(m_directory / name, pieces, durable);
}

void TrackingStore::removeStaleTemporaries() const {
    static constexpr std::string_view kFiles[] = {"tracking.json", "state.json"};
    // Qualified because the member of the same name hides the free function.
    skyvane::removeStaleTemporaries(m_directory, kFiles, std::chrono::minutes(1));
}

} // namespace skyvane
