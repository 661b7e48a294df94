/*
 * Takes an exclusive flock on a file in the data folder and holds it through the open descriptor,
 * which m_fd keeps until destruction. Failure paths in the constructor close the descriptor
 * themselves, because a constructor that throws gets no destructor call.
 */
#include "SkyvaneCore/store/DataFolderLock.h"

#include "SkyvaneCore/store/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyvane {

DataFolderLock::DataFolderLock(const std::filesystem::path& directory) {
    createPrivateDirectories(directory);
    const auto path = directory / kFileName;
    const auto fail = [&](int error) {
        throw StorageError("Could not lock the data folder “" + directory.string() +
                           "”: " + std::strerror(error) + ".");
    };
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and with it
    // the lock. O_NONBLOCK keeps the open from waiting on a special file of this name, which the
    // type check below then rejects.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StorageError("Could not lock the data folder “" + directory.string() + "”: “" + kFileName +
                           "” is not a file.");
    }
    int taken;
    do
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw DataFolderInUse("Another process is using the data folder “" + directory.string() + "”.");
        fail(error);
    }
    m_fd = fd;
}

DataFolderLock::~DataFolderLock() {
    ::close(m_fd); // releases the lock
}

} // namespace skyvane
