#pragma once

#include "SkyvaneCore/model/Platform.h"
#include "SkyvaneCore/pages/PublicPage.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace skyvane {

// Reads one public page the way a browser shows it: loads it in a fresh hidden page, runs the
// platform's detector every half second once the page has committed, and answers with the
// detector's JSON text once it is conclusive, or at the run or time limit. Holds no state between
// reads; read() may run on several threads at once when the host allows it.
class PublicPageProbe {
public:
    struct Settings {
        std::string_view detector; // resource name of the detector script
        double timeLimit;          // seconds, from the start of the read
        int runLimit;              // detector runs at most
    };
    static constexpr double kRequestTimeout = 15;
    static constexpr double kPause = 0.5;
    static constexpr std::size_t kMaxResultBytes = 1024 * 1024;

    // TikTok's settings, or Whatnot's for every other platform.
    static Settings settings(Platform platform);

    using Diagnostics = std::function<void(const std::string& line)>;
    // Writes the line to standard error when SKYVANE_PROBE_DIAGNOSTICS is exactly "1" (read each time).
    static void standardDiagnostics(const std::string& line);

    explicit PublicPageProbe(PageHost& host, Diagnostics diagnostics = standardDiagnostics);

    // The detector's JSON text. Throws TransportError (cancelled) on a stop request,
    // PageReadError for a failed navigation, script or detector lookup, and
    // AdapterError::invalidResponse for a crash, a challenge, an undecodable or oversized result,
    // or a limit reached without a usable result.
    std::string read(const std::string& url, Platform platform, std::stop_token stop = {}) const;

    // A PageReader over this probe; the probe must outlive it.
    PageReader reader() const;

private:
    PageHost& m_host;
    Diagnostics m_diagnostics;
};

} // namespace skyvane
