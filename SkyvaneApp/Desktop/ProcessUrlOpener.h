#pragma once

#include "SkyvaneApp/Desktop/UrlOpener.h"

#include <QByteArray>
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
    // Fails when the opener cannot be started, exits with a non-zero status or answers that no
    // program handles the file.
    void openReporting(const std::string& url, OpenDone done) override;
    // Whether the opener's output says no program handles the file.
    static bool saysNoHandler(const QByteArray& output);

private:
    std::string m_program;
    std::vector<std::string> m_arguments;
};

} // namespace skyvane
