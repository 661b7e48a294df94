#pragma once

#include "UrlOpener.h"

#include <QByteArray>
#include <string>
#include <vector>

namespace skyvane {

// Opens links with the desktop's opener program, started detached with the link as one argument
// of its own (never through a shell). Keeps no state; open() from any thread, openChecked() from
// a thread with a Qt event loop.
class ProcessUrlOpener : public UrlOpener {
public:
    // The desktop's opener: "xdg-open" when on PATH, else "gio open" (macOS: "open").
    ProcessUrlOpener();
    // `program` with `arguments` before the link.
    ProcessUrlOpener(std::string program, std::vector<std::string> arguments);

    bool open(const std::string& url) override;
    // Runs the opener and waits for its answer without blocking: a start failure, a crash, a
    // non-zero exit status or a "no handler" answer count as not opened. An opener still running
    // after `kAnswerSeconds` has handed the file to its program: opened. Needs a Qt event loop.
    void openChecked(const std::string& url, Opened opened) override;

    static constexpr int kAnswerSeconds = 10;
    // Whether the opener's output says no program handles the file.
    static bool saysNoHandler(const QByteArray& output);

private:
    std::string m_program;
    std::vector<std::string> m_arguments;
};

} // namespace skyvane
