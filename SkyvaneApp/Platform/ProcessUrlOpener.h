#pragma once

#include "UrlOpener.h"

#include <string>
#include <vector>

namespace skyvane {

// Opens links with the desktop's opener program, started with the link as one argument of its own
// (never through a shell). Keeps no state; open(url) from any thread; openReporting on a thread
// with an event loop, which it reports on once the opener has exited.
class ProcessUrlOpener : public UrlOpener {
public:
    // The desktop's opener: "xdg-open" when on PATH, else "gio open" (macOS: "open").
    ProcessUrlOpener();
    // `program` with `arguments` before the link.
    ProcessUrlOpener(std::string program, std::vector<std::string> arguments);

    bool open(const std::string& url) override;
    // Fails when the opener cannot be started or exits with a non-zero status.
    void openReporting(const std::string& url, OpenDone done) override;

private:
    std::string m_program;
    std::vector<std::string> m_arguments;
};

} // namespace skyvane
