/*
 * Checks how desktop entries are found in the XDG data folders, how they are launched and how an
 * Exec line is split into arguments. The fixture saves the environment variables that the tests
 * overwrite and builds entries in a temporary folder. A launched entry runs in another process, so
 * its script records the arguments in a file and the test polls for that file. Splitting needs
 * neither environment nor files, so it uses a plain test.
 */
#include "SkyvaneShared/Xdg/DesktopEntry.h"

#include "SkyvaneShared/Xdg/XdgDataFolders.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace skyvane::test {
namespace {

// Sets the variables the lookup and the launch read for the test's duration, and gives each test
// a folder of its own.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"})
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
    }
    void TearDown() override {
        for (const auto& [name, wasSet, value] : m_saved)
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
    }
    QString path(const std::string& relative) const {
        return QString::fromStdString((m_root.path() / relative).string());
    }
    // A desktop entry whose Exec line runs a script that writes its arguments, one a line, into
    // "launched" (through a temporary, so a reader never sees half of it); it needs nothing on PATH.
    QString installEntry(const std::string& folder, const std::string& name) {
        const auto script = m_root.path() / "record.sh";
        // "$@" in quotes keeps an argument with spaces on one line. With no arguments at all
        // printf still writes one empty line, which launchedWith() would return as a single empty
        // string.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << marker() << ".part' && /bin/mv '"
                              << marker() << ".part' '" << marker() << "'\n";
        // The entry names the script itself as the program, so the file needs its execute
        // permission.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(m_root.path() / folder / "applications");
        const auto entry = m_root.path() / folder / "applications" / name;
        // The quotes keep the script's path one argument even if the temporary folder has spaces
        // in its name. %U stands for the URLs to open; the tests pass none, so only --from-entry
        // arrives.
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Test\nExec=\"" << script.string()
                             << "\" --from-entry %U\n";
        return QString::fromStdString(entry.string());
    }
    std::string marker() const { return (m_root.path() / "launched").string(); }
    // The recorded arguments once the script has run, within ten seconds; none if it never did.
    std::optional<std::vector<std::string>> launchedWith() const {
        // The launch returns before the script is done, so this looks for the marker every 20 ms.
        // The steady clock keeps the limit right if the system time is changed.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline; QThread::msleep(20))
            if (std::filesystem::exists(marker())) {
                std::ifstream in(marker());
                std::vector<std::string> args;
                for (std::string line; std::getline(in, line);)
                    args.push_back(line);
                return args;
            }
        return std::nullopt;
    }

    TempDir m_root;

private:
    // Name, whether it was set, and value. The flag is needed because qgetenv gives an empty array
    // for an unset variable too, and restoring from that alone would leave the variable set but
    // empty.
    std::vector<std::tuple<const char*, bool, QByteArray>> m_saved;
};

TEST_F(DesktopEntryTest, DataFoldersFollowTheBaseDirectoryRules) {
    const QString home = QDir::homePath() + "/.local/share";
    // std::nullopt removes the variable for the case; any other value, even an empty one, sets it.
    struct Case {
        const char* name;
        std::optional<QByteArray> dataHome, dataDirs;
        QStringList folders;
    };
    // "rel::/b:" splits at the colons into "rel", an empty entry, "/b" and another empty entry, of
    // which only "/b" counts. The last case shows that a list with no usable entry does not bring
    // back the default folders, while an unset or empty list does.
    const Case cases[] = {
        {"both unset", std::nullopt, std::nullopt, {home, "/usr/local/share", "/usr/share"}},
        {"both empty", "", "", {home, "/usr/local/share", "/usr/share"}},
        {"both set", "/h", "/a:/b", {"/h", "/a", "/b"}},
        {"a relative home is ignored", "rel/home", "/a", {home, "/a"}},
        {"relative and empty entries are skipped", "/h", "rel::/b:", {"/h", "/b"}},
        {"only relative entries leave the home", "/h", "rel", {"/h"}},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] :
             {std::pair{"XDG_DATA_HOME", c.dataHome}, {"XDG_DATA_DIRS", c.dataDirs}})
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        EXPECT_EQ(xdgDataFolders(), c.folders) << c.name;
    }
}

TEST_F(DesktopEntryTest, FindsTheFirstEntryFolderByFolderThenNameByName) {
    qputenv("XDG_DATA_HOME", path("home").toUtf8());
    qputenv("XDG_DATA_DIRS", (path("one") + ":" + path("two")).toUtf8());
    const QStringList names{"first.desktop", "second.desktop"};
    EXPECT_EQ(findDesktopEntry(names), std::nullopt);
    // Entries are installed from the last folder searched to the first (two, one, home), so each
    // new one must take over from the one before.
    const QString inTwo = installEntry("two", "first.desktop");
    EXPECT_EQ(findDesktopEntry(names), inTwo);
    const QString secondInOne = installEntry("one", "second.desktop");
    EXPECT_EQ(findDesktopEntry(names), secondInOne) << "an earlier folder wins over an earlier name";
    const QString inHome = installEntry("home", "second.desktop");
    EXPECT_EQ(findDesktopEntry(names), inHome);
    // It has the first name in the first folder, so a lookup that only asked whether the path
    // exists would pick it.
    std::filesystem::create_directories(m_root.path() / "home/applications/first.desktop");
    EXPECT_EQ(findDesktopEntry(names), inHome) << "a folder named like an entry is not one";
}

TEST_F(DesktopEntryTest, GioLaunchesTheEntryWhenItIsOnPath) {
    const QString entry = installEntry("home", "app.desktop");
    ASSERT_FALSE(QStandardPaths::findExecutable("gio").isEmpty()) << "gio (libglib2.0-bin) is installed";
    // WithoutGio::fail rules out the Exec line as a fallback, so a success here went through gio.
    ASSERT_TRUE(launchDesktopEntry(entry, WithoutGio::fail));
    EXPECT_EQ(launchedWith(), (std::vector<std::string>{"--from-entry"}));
}

TEST_F(DesktopEntryTest, WithoutGioTheExecLineRunsOrNothingDoes) {
    const QString entry = installEntry("home", "app.desktop");
    std::filesystem::create_directories(m_root.path() / "empty-bin");
    // The only folder on PATH exists but is empty, so gio cannot be found. The script still runs
    // because its entry names it by full path.
    qputenv("PATH", path("empty-bin").toUtf8());
    EXPECT_FALSE(launchDesktopEntry(entry, WithoutGio::fail));
    // The fallback is allowed here, but a missing entry has no Exec line to run.
    EXPECT_FALSE(launchDesktopEntry(path("home/applications/missing.desktop"), WithoutGio::runExecLine));
    ASSERT_TRUE(launchDesktopEntry(entry, WithoutGio::runExecLine));
    EXPECT_EQ(launchedWith(), (std::vector<std::string>{"--from-entry"}));
}

TEST(ExecLineTest, ExecLineIsSplitWithoutAShellAndFieldCodesGo) {
    // A field code standing alone disappears as an argument, one inside a word leaves the rest
    // ("--flag=%f" gives "--flag="), and "%%" becomes "%". The characters ; and ~ stay plain text
    // because no shell sees them. An unterminated quote gives an empty list instead of part of a
    // command.
    const std::pair<const char*, QStringList> cases[] = {
        {"/usr/bin/SkyvaneApp", {"/usr/bin/SkyvaneApp"}},
        {"SkyvaneApp %U", {"SkyvaneApp"}},
        {"\"/opt/Sky vane/app\" --flag=%f 100%%", {"/opt/Sky vane/app", "--flag=", "100%"}},
        {"app \"a \\\"quoted\\\" word\" ; rm -rf ~", {"app", "a \"quoted\" word", ";", "rm", "-rf", "~"}},
        {"app \"unterminated", {}},
    };
    for (const auto& [exec, args] : cases)
        EXPECT_EQ(parseExecLine(QString::fromUtf8(exec)), args) << exec;
}

} // namespace
} // namespace skyvane::test
