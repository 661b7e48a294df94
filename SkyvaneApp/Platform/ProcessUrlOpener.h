#pragma once

#include "UrlOpener.h"

#include <string>
#include <vector>

namespace skyvane {

// Opens links with the desktop's opener program, started detached with the link as one argument
// of its own (never through a shell). Keeps no state; any thread.
class ProcessUrlOpener : public UrlOpener {
public:
    // The desktop's opener: "xdg-open" when on PATH, else "gio open" (macOS: "open").
    ProcessUrlOpener();
    // `program` with `arguments` before the link.
    ProcessUrlOpener(std::string program, std::vector<std::string> arguments);

    bool open(const std::string& url) override;

private:
    std::string m_program;
    std::vector<std::string> m_arguments;
};

} // namespace skyvane
