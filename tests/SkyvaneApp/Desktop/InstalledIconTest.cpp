/*
 * Checks which path find returns when icons of several sizes lie under temporary folders. The
 * share folder beside the binary's folder comes first, then the data folders in the order given,
 * and a size is picked within the first folder that has an icon. The prefix gets its icons last,
 * because the earlier lookups depend on it having none.
 */
#include "SkyvaneApp/Desktop/InstalledIcon.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

const char* const kIcon = "apps/com.mossgateapplications.skyvane.png";

// Puts the icon of each size under <share>/icons/hicolor.
void install(const fs::path& share, std::initializer_list<int> sizes) {
    for (const int size : sizes) {
        const auto folder = share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size));
        fs::create_directories(folder / "apps");
        std::ofstream(folder / kIcon) << "png";
    }
}

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QString icon(const fs::path& share, int size) {
    return q(share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / kIcon);
}

} // namespace

TEST(InstalledIcon, BesideTheBinaryFirstThenTheDataFoldersInOrder) {
    test::TempDir tmp;
    const auto prefix = tmp.path() / "prefix", home = tmp.path() / "home", usr = tmp.path() / "usr";
    fs::create_directories(prefix / "bin");
    install(home, {16});
    install(usr, {16, 48, 128, 512});
    // A folder where the file should be is no icon.
    fs::create_directories(home / "icons" / "hicolor" / "128x128" / kIcon);

    // Folder order outweighs size: home has only a usable 16, yet it wins over usr with its 128.
    EXPECT_EQ(InstalledIcon::find(q(prefix / "bin"), {q(home), q(usr)}), icon(home, 16));
    EXPECT_EQ(InstalledIcon::find(q(prefix / "bin"), {q(tmp.path() / "none"), q(usr)}), icon(usr, 128));
    // An empty binary folder and a relative data folder are both passed over, so usr answers.
    EXPECT_EQ(InstalledIcon::find({}, {"relative/share", q(usr)}), icon(usr, 128));
    EXPECT_EQ(InstalledIcon::find(q(prefix / "bin"), {}), QString());
    EXPECT_EQ(InstalledIcon::find(q(prefix / "bin"), {q(tmp.path() / "none")}), QString());

    install(prefix / "share", {256, 64});
    EXPECT_EQ(InstalledIcon::find(q(prefix / "bin"), {q(home), q(usr)}), icon(prefix / "share", 256));
    EXPECT_TRUE(fs::path(InstalledIcon::find(q(prefix / "bin"), {}).toStdString()).is_absolute());
}
