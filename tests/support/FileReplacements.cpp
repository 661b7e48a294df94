#include "tests/support/FileReplacements.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace skyvane::test {

namespace {

// The kernel merges an event into an identical one still queued: watching the temporary file's
// side of each rename as well keeps two replacements in a row apart.
constexpr uint32_t kEvents = IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE;

} // namespace

FileReplacements::FileReplacements(const std::filesystem::path& file) : m_name(file.filename().string()) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0 || ::inotify_add_watch(m_fd, file.parent_path().c_str(), kEvents) < 0)
        throw std::runtime_error(std::string("Cannot watch the folder: ") + std::strerror(errno));
}

FileReplacements::~FileReplacements() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileReplacements::take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && m_name == event->name)
                ++count;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return count;
}

} // namespace skyvane::test
