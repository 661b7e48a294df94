/*
 * Checks that a data folder has one lock holder at a time, both across processes and within one.
 * Forked children try to take the lock, or hold it and exit, and the parent reads the outcome from
 * the exit status. The constructor of DataFolderLock takes the lock or throws, and the end of its
 * scope gives the lock up while the lock file stays on disk. The later tests check that
 * TrackingStore leaves the lock file alone, and that a link or a folder in its place is refused
 * with a StorageError.
 */
#include "SkyvaneCore/store/DataFolderLock.h"

#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

// Whether a process of its own can take the folder's lock (0: yes, 1: in use, 2: another failure).
int takeInAnotherProcess(const fs::path& folder) {
    const pid_t child = ::fork();
    // The child leaves through _exit on each path, so it does not return into the test runner or
    // flush output buffers copied from the parent.
    if (child == 0) {
        try {
            DataFolderLock lock(folder);
            ::_exit(0);
        } catch (const DataFolderInUse&) {
            ::_exit(1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1, so a crash is not mistaken for one of the three answers.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DataFolderLock, OneHolderAtATimeUntilItEnds) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "share" / "Mossgate Applications" / "Skyvane";
    {
        DataFolderLock first(folder);
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(folder / DataFolderLock::kFileName).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        // The child inherits the descriptor held by first, but its own constructor opens the file
        // anew and so counts as a rival.
        EXPECT_EQ(takeInAnotherProcess(folder), 1);
        try {
            DataFolderLock second(folder); // another open of the same file is another holder
            ADD_FAILURE() << "the lock was taken twice";
        } catch (const DataFolderInUse& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Another process is using the data folder “" + folder.string() + "”.");
        }
    }
    EXPECT_EQ(takeInAnotherProcess(folder), 0) << "the lock outlived its holder";
    EXPECT_TRUE(fs::exists(folder / DataFolderLock::kFileName)) << "the lock file must stay";

    // A holder that dies without cleaning up leaves nothing held.
    const pid_t crashed = ::fork();
    if (crashed == 0) {
        DataFolderLock lock(folder);
        ::_exit(0); // no destructor runs
    }
    ::waitpid(crashed, nullptr, 0);
    // The dead holder was reaped by waitpid first, so its descriptors are closed by the time the
    // lock is tried again.
    EXPECT_NO_THROW(DataFolderLock{folder});
}

TEST(DataFolderLock, TheStoreTakesTheLockFileForNothingOfItsOwn) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "data";
    DataFolderLock lock(folder);
    // The file is made an hour old because the cleanup spares recent files: at this age only its
    // name can keep it from being removed.
    fs::last_write_time(folder / DataFolderLock::kFileName,
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    const TrackingStore store(folder);
    store.removeStaleTemporaries();
    EXPECT_TRUE(store.load().creators.empty());
    store.save({});
    EXPECT_TRUE(fs::exists(folder / DataFolderLock::kFileName));
    // Had the store removed or replaced the file, another process would lock a new inode and get 0
    // while this lock is still held.
    EXPECT_EQ(takeInAnotherProcess(folder), 1);
}

TEST(DataFolderLock, ALockFileThatIsNotAPlainFileIsRefusedAndNotFollowed) {
    test::TempDir tmp;
    const auto target = tmp.path() / "elsewhere";
    std::ofstream(target) << "keep";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        std::string reason;
    } cases[] = {
        {"a link", [&](const fs::path& p) { fs::create_symlink(target, p); },
         "Too many levels of symbolic links."},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = tmp.path() / c.name;
        fs::create_directories(folder);
        // The obstacle has to be in place before the constructor runs, or it would create a plain
        // lock file there.
        c.plant(folder / DataFolderLock::kFileName);
        try {
            DataFolderLock lock(folder);
            ADD_FAILURE() << "taken";
        } catch (const DataFolderInUse&) {
            ADD_FAILURE() << "reported as in use";
        } catch (const StorageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Could not lock the data folder “" + folder.string() + "”: " + c.reason);
        }
    }
    // Opening through the link for writing with truncation would have emptied the target, so its
    // text is read back.
    std::ifstream in(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
}
