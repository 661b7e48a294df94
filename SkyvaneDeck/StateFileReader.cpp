/*
 * Holds the last decoded snapshot and decodes the file again only when its metadata changes, so
 * calling read() on every pass costs little more than one stat. The returned reference is to the
 * member that the next read() may clear or replace.
 */
#include "SkyvaneDeck/StateFileReader.h"

#include "SkyvaneCore/store/TrackingStore.h"

#include <cstdlib>
#include <exception>
#include <sys/stat.h>

namespace skyvane {

StateFileReader::StateFileReader(std::filesystem::path path, ReadFile readFile)
    : m_path(std::move(path)), m_readFile(readFile ? std::move(readFile) : ReadFile(readWholeFile)) {}

std::filesystem::path StateFileReader::defaultPath() {
    if (const char* path = std::getenv("SKYVANE_STATE_FILE"))
        return path;
    return TrackingStore::standardDirectory() / "state.json";
}

const std::optional<Snapshot>& StateFileReader::read() {
    struct stat st {};
    if (m_path.empty() || ::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Dropping the identity makes a file that comes back be decoded again, even with the same
        // metadata.
        m_identity.reset();
        m_snapshot.reset();
        return m_snapshot;
    }
    // A file replaced by rename normally differs in inode, even at equal size and modification
    // time.
    const Identity identity{st.st_dev, st.st_ino, st.st_size,
                            st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
    if (m_identity == identity)
        return m_snapshot;

    m_snapshot.reset();
    ++m_decodes;
    std::string bytes;
    try {
        bytes = m_readFile(m_path);
    } catch (const std::exception&) {
        // A failed read says nothing about the content: the next pass tries again.
        m_identity.reset();
        return m_snapshot;
    }
    // This identity was taken before the read, so a write in between shows up as a change on the
    // next pass.
    m_identity = identity;
    try {
        Snapshot snapshot = m_decoder.decode(bytes);
        if (snapshot.schemaVersion == 1)
            m_snapshot = std::move(snapshot);
    } catch (const std::exception&) {
        // A file that does not decode stays "no state" until it changes; nothing is printed.
    }
    return m_snapshot;
}

} // namespace skyvane
