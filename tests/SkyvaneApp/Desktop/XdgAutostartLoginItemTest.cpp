/*
 * Exercises the autostart entry from choosing its folder to having the desktop launch it. Most
 * tests write or register an entry in a temporary folder, then compare the status, the file text
 * or the error message with fixed expectations. The last test goes further and starts the entry
 * through gio, with a FIFO reporting which program ran.
 */
#include "SkyvaneApp/Desktop/XdgAutostartLoginItem.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content; the parent folder must already exist.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// Sets an environment variable for the scope (nullptr unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied into a string, because the pointer from getenv may not survive
        // the setenv that follows.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was unset before is unset again, not left empty.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(XdgAutostartLoginItem, StandardDirectory) {
    const struct {
        const char* configHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart"},
        {nullptr, "/home/u", "/home/u/.config/autostart"},
        {"", "/home/u", "/home/u/.config/autostart"},
        {"relative/cfg", "/home/u", "/home/u/.config/autostart"}, // relative is ignored
    };
    for (const auto& c : cases) {
        // Both variables are restored at the end of each round, so no case sees the values of the
        // one before.
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(XdgAutostartLoginItem::standardDirectory(), fs::path(c.expected))
            << (c.configHome ? c.configHome : "unset");
    }
}

TEST(XdgAutostartLoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    test::TempDir tmp;
    // Neither folder level exists yet, so registering has to create both.
    const fs::path dir = tmp.path() / "config" / "autostart";
    XdgAutostartLoginItem item("/usr/bin/SkyvaneApp", dir);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.entryPath(), dir / "com.mossgateapplications.skyvane.desktop");
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(readFile(item.entryPath()), "[Desktop Entry]\nType=Application\nName=Skyvane\n"
                                          "Exec=/usr/bin/SkyvaneApp\nTerminal=false\n");
    EXPECT_EQ(modeOf(dir), 0700u);
    item.registerItem(); // again: the same entry
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    // Exactly one file may be left after registering twice, so neither a duplicate nor a temporary
    // file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    item.unregisterItem();
    EXPECT_FALSE(fs::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem()); // nothing left to remove
}

TEST(XdgAutostartLoginItem, AnEntryTheDesktopSwitchedOffIsNotEnabledUntilRegisteredAgain) {
    test::TempDir tmp;
    XdgAutostartLoginItem item("/opt/skyvane/SkyvaneApp", tmp.path());
    // Either key can switch the entry off, and spaces around the equals sign do not matter. In the
    // third case Hidden=false does not outweigh the disabled GNOME key. The Exec lines name a
    // different program from the item's, yet the last two cases are enabled, so status does not
    // depend on the program.
    const std::pair<const char*, LoginItem::Status> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/old/SkyvaneApp\nHidden = true\n",
         LoginItem::Status::notRegistered},
        {"[Desktop Entry]\nExec=/old/SkyvaneApp\nX-GNOME-Autostart-enabled=false\n",
         LoginItem::Status::notRegistered},
        {"[Desktop Entry]\nExec=/old/SkyvaneApp\nX-GNOME-Autostart-enabled = false\nHidden=false\n",
         LoginItem::Status::notRegistered},
        {"[Desktop Entry]\nExec=/old/SkyvaneApp\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
         LoginItem::Status::enabled},
        // keys of another group count for nothing
        {"[Desktop Entry]\nExec=/old/SkyvaneApp\n[Other]\nHidden=true\nX-GNOME-Autostart-enabled=false\n",
         LoginItem::Status::enabled},
    };
    for (const auto& [entry, status] : cases) {
        SCOPED_TRACE(entry);
        writeFile(item.entryPath(), entry);
        EXPECT_EQ(item.status(), status);
    }

    writeFile(item.entryPath(), "[Desktop Entry]\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
    // Registering replaces the whole entry instead of editing it, so the keys that switched it off
    // are gone.
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(readFile(item.entryPath()).find("Hidden"), std::string::npos);
    EXPECT_EQ(readFile(item.entryPath()).find("X-GNOME-Autostart-enabled"), std::string::npos);
}

TEST(XdgAutostartLoginItem, FailuresHaveTheirTextAndChangeNothing) {
    test::TempDir tmp;
    writeFile(tmp.path() / "file", "");
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // "Not a directory".
    XdgAutostartLoginItem blocked("/usr/bin/SkyvaneApp", tmp.path() / "file" / "autostart");
    try {
        blocked.registerItem();
        FAIL() << "expected LoginItemError";
    } catch (const LoginItemError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not create the folder “file”: Not a directory.");
    }

    // Something that is not an entry stands in the entry's place: neither call may touch it.
    XdgAutostartLoginItem item("/usr/bin/SkyvaneApp", tmp.path() / "autostart");
    // The entry's path becomes a folder, which makes writing fail. The folder inside it keeps it
    // from being empty, so removing it fails as well.
    fs::create_directories(item.entryPath() / "kept");
    try {
        item.registerItem();
        FAIL() << "expected LoginItemError";
    } catch (const LoginItemError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not write “com.mossgateapplications.skyvane.desktop”: Is a directory.");
    }
    try {
        item.unregisterItem();
        FAIL() << "expected LoginItemError";
    } catch (const LoginItemError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not remove “com.mossgateapplications.skyvane.desktop”: Directory not empty.");
    }
    EXPECT_TRUE(fs::exists(item.entryPath() / "kept"));
    // Only the blocking folder itself may be there, which shows that the failed write left no
    // temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(item.entryPath().parent_path()), fs::directory_iterator()),
              1);
}

TEST(XdgAutostartLoginItem, ExecValue) {
    // Two layers of escaping apply. Quoting for Exec turns $ into \$, and escaping for the desktop
    // file then doubles that backslash, giving \\$. A single backslash becomes two and then four.
    // A newline needs only the second layer and becomes \n. The percent sign is doubled because it
    // starts a field code in Exec, and that alone needs no quotes.
    const struct {
        std::string program;
        std::string exec;
    } cases[] = {
        {"/usr/bin/SkyvaneApp", "/usr/bin/SkyvaneApp"},
        {"/opt/My Apps/SkyvaneApp", "\"/opt/My Apps/SkyvaneApp\""},
        {"/opt/$HOME/a\"b`c", "\"/opt/\\\\$HOME/a\\\\\"b\\\\`c\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/app", "/opt/100%%/app"},
        {"/opt/a;b&c|d", "\"/opt/a;b&c|d\""},
        {"/opt/new\nline", "\"/opt/new\\nline\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue(c.program), c.exec) << c.program;
}

// The entry, started the way the desktop starts autostart entries, runs exactly the program.
TEST(XdgAutostartLoginItem, TheDesktopRunsExactlyTheProgram) {
    test::TempDir tmp;
    const fs::path fifo = tmp.path() / "ran";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // (GLib cannot load an entry whose program has a "%" in its path, so none here.)
    const fs::path folder = tmp.path() / "odd $HOME \"dir\" `x` \\ ;&|'q'";
    fs::create_directories(folder);
    const fs::path program = folder / "Skyvane App";
    // The script reports the path it was started by. The FIFO's path comes from the environment,
    // which the forked child inherits because it is set before the fork.
    writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$SKYVANE_TEST_FIFO\"\n");
    fs::permissions(program, fs::perms::owner_all);

    XdgAutostartLoginItem item(program.string(), tmp.path() / "autostart");
    item.registerItem();

    // Opened before the launch, so that the program does not block when it opens the FIFO for
    // writing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::setenv("SKYVANE_TEST_FIFO", fifo.c_str(), 1);
    const pid_t pid = ::fork();
    // execlp returns only if gio could not be started. The child then leaves with 127 without
    // running the test process's exit handlers, and the parent's check of the status fails.
    if (pid == 0) {
        ::execlp("gio", "gio", "launch", item.entryPath().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gio launch failed";

    std::string ran;
    pollfd p{reader, POLLIN, 0};
    // The end of gio does not prove that the program has written yet, so the path is awaited here,
    // up to 10 seconds per read, until the writer closes the FIFO.
    while (::poll(&p, 1, 10000) > 0) {
        char buf[512];
        const ssize_t n = ::read(reader, buf, sizeof buf);
        if (n <= 0)
            break;
        ran.append(buf, static_cast<size_t>(n));
    }
    ::close(reader);
    EXPECT_EQ(ran, program.string());
}

} // namespace
