/*
 * Keeps the tracking state and the published snapshot as two JSON files in one data folder.
 * Loading goes from a stat through a whole-file read to the decoder. Both writers meet in one
 * private function that creates the folder before writing, and they differ only in encoder, file
 * name and durability.
 */
#include "TrackingStore.h"

#include "AtomicFile.h"
#include "ModelJson.h"
#include "StorageError.h"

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
    // XDG paths must be absolute, so a relative or empty value is passed over for the home folder.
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
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so repeating it neither
            // loses nor doubles bytes.
            if (errno == EINTR)
                continue;
            // close may overwrite errno, so the cause is saved first.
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
    const auto path = trackingFile();
    struct stat st {};
    // Only ENOENT means a fresh start. Any other stat failure goes on to the read, so an
    // unreadable watchlist is not mistaken for an empty one.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    return decodeSavedTracking(readWholeFile(path));
}

void TrackingStore::save(const SavedTracking& tracking) const {
    write(encodeSavedTracking(tracking), "tracking.json", true);
}

void TrackingStore::exportSnapshot(const Snapshot& snapshot) const {
    // Rewritten from memory every few seconds: atomic, but not worth an fsync.
    write(encodeSnapshot(snapshot), "state.json", false);
}

void TrackingStore::write(std::string_view bytes, const char* name, bool durable) const {
    createPrivateDirectories(m_directory);
    writeFileAtomically(m_directory / name, bytes, durable);
}

} // namespace skyvane
