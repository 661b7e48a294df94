#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

// The companion's command line. Each flag takes the next argument as its value.
struct DeckCommandLine {
    std::vector<std::string> arguments; // argv as given, the program's path first

    // The argument after the first one equal to `flag` (exact); none when `flag` is absent or last.
    std::optional<std::string> value(std::string_view flag) const;

    // The folder of the executable (a relative path taken from the current directory) + "Assets".
    std::filesystem::path assetsFolder() const;
};

// Digits with an optional leading "+", at most 65535 and not 0; none otherwise.
std::optional<std::uint16_t> parsePort(std::string_view text);

// How long the first connection may take, handshake included, before it counts as a disconnect:
// kConnectTimeoutMs, or a shorter wait from SKYVANE_DECK_CONNECT_TIMEOUT_MS (tests only).
inline constexpr int kConnectTimeoutMs = 10'000;
int connectTimeoutMs();

// Preview mode: draws one key for the state word (default "live") and writes it as PNG to `path`
// (relative to the current directory). A write error is ignored.
void renderPreview(const std::filesystem::path& assets, const std::optional<std::string>& stateWord,
                   const std::filesystem::path& path);

} // namespace skyvane
