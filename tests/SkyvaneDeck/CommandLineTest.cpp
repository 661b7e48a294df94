/*
 * Checks the strict port parser and the lookup of option values and of the assets folder, all by
 * direct calls with no process started.
 */
#include "SkyvaneDeck/DeckCommandLine.h"

#include <gtest/gtest.h>

namespace skyvane {
namespace {

TEST(CommandLineTest, PortIsANonZeroUnsigned16BitDecimal) {
    // One leading plus and leading zeros are accepted, so "00080" gives 80, while "65536" is one
    // past the 16-bit range and must be refused, not wrapped.
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"28196", 28196},
        {"+28196", 28196},
        {"65535", 65535},
        {"00080", 80},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {" 80", std::nullopt},
        {"80a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++80", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(parsePort(text), port) << text;
}

TEST(CommandLineTest, ValueIsTheArgumentAfterTheFirstOccurrence) {
    const DeckCommandLine line{
        {"/opt/p/SkyvaneDeck", "-port", "1", "-port", "2", "-info", "{}", "-registerEvent"}};
    EXPECT_EQ(line.value("-port"), "1");
    EXPECT_EQ(line.value("-info"), "{}");
    // As the last argument, the option has nothing after it to return.
    EXPECT_EQ(line.value("-registerEvent"), std::nullopt);
    EXPECT_EQ(line.value("-PORT"), std::nullopt);
    EXPECT_EQ(line.assetsFolder(), std::filesystem::path("/opt/p/Assets"));
    // A relative program path must still give an absolute folder, resolved against the working
    // directory.
    EXPECT_EQ(DeckCommandLine{{"bin/SkyvaneDeck"}}.assetsFolder(),
              std::filesystem::current_path() / "bin" / "Assets");
}

} // namespace
} // namespace skyvane
