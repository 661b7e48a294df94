/*
 * Checks how DesktopStreamDeckHost finds an installed host program, with a temporary tree standing
 * in for the real folders. The fixture points XDG_DATA_HOME, XDG_DATA_DIRS and PATH into that
 * tree, tests create the files they want found, and a newly built host object then runs locate().
 * The results show a user's desktop entry winning over a system one, and a program on PATH being
 * found when there is no entry.
 */
#include "SkyvaneApp/Views/DesktopStreamDeckHost.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Points the lookup at empty folders of its own for the test's duration.
class DesktopStreamDeckHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything is overwritten so that TearDown can put the values back; the
        // environment belongs to the whole process and would otherwise leak into later tests.
        m_saved = {{"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")},
                   {"XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS")},
                   {"PATH", qgetenv("PATH")}};
        for (const char* dir : {"home/applications", "system/applications", "bin"})
            std::filesystem::create_directories(m_root.path() / dir);
        // The variables name the parent folders; the entries sit in their applications subfolder.
        qputenv("XDG_DATA_HOME", path("home"));
        qputenv("XDG_DATA_DIRS", path("system"));
        qputenv("PATH", path("bin"));
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }
    QByteArray path(const char* relative) const { return QByteArray((m_root.path() / relative).c_str()); }
    // Creates a file with the same small desktop entry in either case; with executable set, the
    // owner may also run it, which a lookup on PATH needs.
    void touch(const char* relative, bool executable = false) {
        QFile file(QString::fromUtf8(path(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=opendeck\n");
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    TempDir m_root;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// What the sheet names and offers to download is the host it looks for and starts.
TEST_F(DesktopStreamDeckHostTest, NamesAndOffersTheHostItLooksFor) {
    const DesktopStreamDeckHost host;
    const QString name = host.name().toLower();
    EXPECT_TRUE(DesktopStreamDeckHost::defaultEntries().contains(name + QStringLiteral(".desktop")));
    EXPECT_TRUE(DesktopStreamDeckHost::defaultPrograms().contains(name));
    const QUrl page(host.downloadPage());
    EXPECT_EQ(page.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(page.path().contains(host.name())) << page.toString().toStdString();
    EXPECT_FALSE(page.host().contains(QStringLiteral("elgato")))
        << "the vendor's software has no Linux build";
}

TEST_F(DesktopStreamDeckHostTest, NothingInstalledIsNotFound) {
    EXPECT_EQ(DesktopStreamDeckHost().locate(), std::nullopt);
}

TEST_F(DesktopStreamDeckHostTest, FindsTheDesktopEntryInTheUsersFolderFirst) {
    touch("system/applications/opendeck.desktop");
    EXPECT_EQ(DesktopStreamDeckHost().locate(),
              QString::fromUtf8(path("system/applications/opendeck.desktop")));
    // The system entry is still there, so the changed answer shows that the user's folder wins.
    touch("home/applications/opendeck.desktop");
    EXPECT_EQ(DesktopStreamDeckHost().locate(),
              QString::fromUtf8(path("home/applications/opendeck.desktop")));
}

TEST_F(DesktopStreamDeckHostTest, FallsBackToTheProgramOnPath) {
    touch("bin/opendeck", true);
    EXPECT_EQ(DesktopStreamDeckHost().locate(), QString::fromUtf8(path("bin/opendeck")));
    touch("bin/other-deck", true);
    // opendeck is still on PATH, but the given lists replace the defaults, so only other-deck is
    // looked for.
    EXPECT_EQ(DesktopStreamDeckHost({}, {QStringLiteral("other-deck")}).locate(),
              QString::fromUtf8(path("bin/other-deck")));
}

} // namespace
} // namespace skyvane::test
