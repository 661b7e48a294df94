#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace skyvane {

// How long skyvane-page-reader stays without an open page before it ends itself. The app passes
// it as "--idle-seconds <n>"; a helper started without it uses kPageReaderIdleSeconds.
inline constexpr double kPageReaderIdleSeconds = 150;
inline constexpr std::string_view kPageReaderIdleArgument = "--idle-seconds";

// The idle time given on a helper's command line, or none when it gives none that is usable
// (a number of seconds from 1 to a day).
inline std::optional<double> pageReaderIdleSeconds(int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] != kPageReaderIdleArgument)
            continue;
        const std::string_view text = argv[i + 1];
        double seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 1 && seconds <= 86'400))
            return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

} // namespace skyvane
