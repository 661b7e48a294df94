/*
 * Runs the opener against small shell scripts in temporary folders and checks both the exact
 * arguments a program receives and the verdict that reaches the caller. Arguments come back
 * through a FIFO whose read end is open before the program starts. open gives its verdict as a
 * return value, while openReporting gives it to a callback, so those tests run the event loop
 * until the answer arrives.
 */
#include "SkyvaneApp/Desktop/ProcessUrlOpener.h"

#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QThread>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

// A stand-in opener program that writes each of its arguments on a line of a FIFO.
class RecordingProgram {
public:
    RecordingProgram() {
        ::mkfifo(fifo().c_str(), 0600);
        // The quoted "$@" keeps argument boundaries, so an argument that had been split at a space
        // would show up as an extra line.
        std::ofstream(path()) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              << fifo().string() << "'\n";
        fs::permissions(path(), fs::perms::owner_all);
        // Opening without blocking succeeds although there is no writer yet. With the reader in
        // place, the script's own open of the FIFO does not have to wait.
        m_reader = ::open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~RecordingProgram() { ::close(m_reader); }
    fs::path path() const { return m_tmp.path() / "opener"; }

    // What the program was given, once it has finished writing.
    std::string arguments() {
        std::string out;
        pollfd p{m_reader, POLLIN, 0};
        // Waits up to 10 seconds for each piece of output. When the script closes its end, poll
        // wakes again and read returns 0, which ends the loop; a timeout returns what has come so
        // far.
        while (::poll(&p, 1, 10000) > 0) {
            char buf[512];
            const ssize_t n = ::read(m_reader, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    fs::path fifo() const { return m_tmp.path() / "args"; }
    test::TempDir m_tmp;
    int m_reader = -1;
};

TEST(ProcessUrlOpener, TheLinkIsOneArgumentNeverReadByAShell) {
    test::ensureApp();
    // The second link holds a space, quotes and shell operators. It must still come back as the
    // single line after "open" and "--", with nothing expanded or run.
    const std::string links[] = {
        "https://www.twitch.tv/mira",
        "https://www.whatnot.com/live/a;touch${IFS}pwned&b=$(id)|c`id`'d'\"e\" f",
    };
    for (const auto& link : links) {
        RecordingProgram program;
        ProcessUrlOpener opener(program.path().string(), {"open", "--"});
        ASSERT_TRUE(opener.open(link));
        EXPECT_EQ(program.arguments(), "open\n--\n" + link + "\n");
    }
}

TEST(ProcessUrlOpener, AMissingProgramIsReported) {
    test::ensureApp();
    ProcessUrlOpener opener("/nonexistent/opener", {});
    EXPECT_FALSE(opener.open("https://www.twitch.tv/mira"));
}

TEST(ProcessUrlOpener, ReportsAnOpenerThatIsMissingOrFails) {
    test::ensureApp();
    test::TempDir dir;
    auto script = [&](const std::string& name, int status) {
        const fs::path path = dir.path() / name;
        std::ofstream(path) << "#!/bin/sh\nexit " << status << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    };
    const struct {
        std::string program;
        std::optional<std::string> failure;
    } cases[] = {
        {script("ok", 0), std::nullopt},
        {script("fails", 4), "The link opener failed (exit status 4)."},
        {"/nonexistent/opener", "No program to open links was found."},
    };
    for (const auto& c : cases) {
        ProcessUrlOpener opener(c.program, {});
        // The outer optional tells whether the callback has run, the inner one whether it reported
        // a failure. A plain optional could not tell success from no answer yet.
        std::optional<std::optional<std::string>> outcome;
        opener.openReporting("https://www.twitch.tv/mira",
                             [&](std::optional<std::string> f) { outcome = f; });
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); })) << c.program;
        EXPECT_EQ(*outcome, c.failure) << c.program;
    }
}

// Whether the desktop's opener took the file, as openReporting tells once the event loop has run.
std::optional<bool> answerOf(ProcessUrlOpener& opener, const std::string& url) {
    std::optional<bool> answer;
    opener.openReporting(url, [&answer](std::optional<std::string> failure) { answer = !failure; });
    // Each round sleeps 5 ms after handling events, so the wait lasts at least 5 seconds before it
    // gives up and returns nullopt.
    for (int i = 0; i < 1000 && !answer; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return answer;
}

TEST(ProcessUrlOpener, ReportingCountsTheOpenersExitStatusAndNoHandlerAnswers) {
    test::ensureApp();
    test::TempDir tmp;
    struct Case {
        const char* name;
        const char* script;
        bool opened;
    };
    // The exit status alone does not decide: the "no handler, exit 0" script ends with 0 but
    // prints a message that there is no handler, and counts as not opened. The killed script has
    // no exit status of its own and fails as well.
    const Case cases[] = {
        {"accepted", "exit 0", true},
        {"failed", "echo 'gio: file:///x: Operation not supported' >&2; exit 1", false},
        {"gio without a handler",
         "echo 'gio: file:///x: No application is registered as handling this file' >&2; exit 2", false},
        {"no handler, exit 0", "echo 'xdg-open: no handler for this file type'; exit 0", false},
        {"no method", "echo \"xdg-open: no method available for opening 'x'\" >&2; exit 3", false},
        {"killed", "kill -9 $$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = tmp.path() / "opener";
        std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        ProcessUrlOpener opener(program.string(), {"open"});
        // Comparing optionals matters here: nullopt differs from false, so a callback that never
        // came fails the cases that expect false too.
        EXPECT_EQ(answerOf(opener, "file:///tmp/Skyvane.streamDeckPlugin"), std::optional<bool>(c.opened));
    }
    ProcessUrlOpener missing("/nonexistent/opener", {});
    EXPECT_EQ(answerOf(missing, "file:///tmp/Skyvane.streamDeckPlugin"), std::optional<bool>(false));
}

} // namespace
