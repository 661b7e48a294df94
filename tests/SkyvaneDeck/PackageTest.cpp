/*
 * Checks the finished plugin package: the zip's contents and file modes through the unzip program,
 * and the unpacked manifest through a JSON parser.
 */
#include <QProcess>
#include <QStringList>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// "unzip -Z" lines: mode, version, system, size, ..., name.
QStringList zipListing() {
    QProcess unzip;
    unzip.start("unzip", {"-Z", SKYVANE_DECK_PACKAGE_FILE});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Two header lines and one summary line go: of 10 lines, mid(2, 7) keeps the 7 entries between
    // them.
    return lines.mid(2, lines.size() - 3); // drop the header lines and the summary
}

TEST(PackageTest, ZipHasOneRootFolderWithTheExecutableManifestAssetsAndInspector) {
    const QString root = "com.mossgateapplications.skyvane.sdPlugin/";
    std::map<QString, QString> modes;
    for (const QString& line : zipListing()) {
        // Splitting at spaces gives the mode first and the name last, which holds as long as no
        // packaged name contains a space.
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 9) << line.toStdString();
        EXPECT_TRUE(fields.last().startsWith(root)) << line.toStdString();
        // Stored without the root folder, so the paths below are relative to the plugin.
        modes[fields.last().mid(root.size())] = fields.first();
    }
    for (const char* file :
         {"manifest.json", "Assets/Backgrounds/key.png", "Assets/Avatars/creator-fallback.png",
          "Assets/Animations/live-pulse.json", "PropertyInspector/index.html",
          "PropertyInspector/inspector.js", "Assets/Icons/plugin.png", "Assets/Icons/plugin@2x.png",
          "Assets/Icons/action.png", "Assets/Icons/key.png", "Assets/Icons/category.png"})
        EXPECT_TRUE(modes.count(file)) << file;
    // Checked first because modes[...] would add an empty entry for a missing name.
    ASSERT_TRUE(modes.count("SkyvaneDeck"));
    // The owner's execute bit travels in the zip; without it the unpacked program could not be
    // started.
    EXPECT_TRUE(modes["SkyvaneDeck"].startsWith("-rwx")) << modes["SkyvaneDeck"].toStdString();
}

TEST(PackageTest, ManifestDeclaresTheOneActionAndOnlyLinux) {
    std::ifstream file(SKYVANE_DECK_PACKAGE_DIR "/manifest.json");
    const auto manifest = nlohmann::json::parse(file);
    // Exactly one action must exist before the first is looked at.
    ASSERT_EQ(manifest["Actions"].size(), 1u);
    const auto& action = manifest["Actions"][0];
    EXPECT_EQ(action["UUID"], "com.mossgateapplications.skyvane.creator");
    EXPECT_EQ(action["Name"], "Creator Live Status");
    EXPECT_EQ(action["PropertyInspectorPath"], "PropertyInspector/index.html");
    EXPECT_EQ(manifest["UUID"], "com.mossgateapplications.skyvane");
    EXPECT_EQ(manifest["CodePathLin"], "SkyvaneDeck");
    // The package carries only a Linux binary: no other platform may be offered it.
    EXPECT_FALSE(manifest.contains("CodePathMac"));
    EXPECT_FALSE(manifest.contains("CodePathWin"));
    std::vector<std::string> platforms;
    for (const auto& os : manifest["OS"])
        platforms.push_back(os.value("Platform", ""));
    // Comparing the whole list also catches a second system, or an entry without a platform, which
    // reads as "".
    EXPECT_EQ(platforms, std::vector<std::string>{"linux"});
}

} // namespace
