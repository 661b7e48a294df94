// Starts the real SkyvaneDeck of the package against a loopback host with 32 live keys on an
// unchanged state file and prints the CPU time it used over a window (default 60 s).
#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/SkyvaneDeck/DeckHost.h"
#include "tests/SkyvaneDeck/DeckTestSupport.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace skyvane;

// utime + stime of a process, in seconds.
double cpuSeconds(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The process name sits in parentheses and may itself hold spaces or ")", so parsing starts
    // after the last one. Skipping ") " makes the first word read field 3, which is why the loop
    // counts from 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Both counters are in clock ticks: at 100 ticks a second, 200 + 50 gives 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto dir = std::filesystem::temp_directory_path() / "skyvane-deck-cpu";
    const TrackingStore store(dir);
    Snapshot s;
    // For a 60 s window the stamp lies 30 s ahead, so by the end it is a little over 30 s old
    // instead of more than 60.
    s.generatedAt = addSeconds(systemNow(), static_cast<double>(seconds) / 2); // stays fresh the whole window
    std::vector<std::string> ids;
    for (int i = 0; i < 32; ++i) {
        CreatorSnapshot e = test::entry(Uuid::random().string(), Platform::twitch, "c" + std::to_string(i),
                                        "Creator " + std::to_string(i), LiveState::live, s.generatedAt, 3600);
        ids.push_back(e.creator.id.string());
        s.creators.push_back(e);
    }
    store.exportSnapshot(s);

    test::DeckHost host;
    // Set before start(), because a process receives its environment when it is launched.
    host.environment().insert("SKYVANE_STATE_FILE", QString::fromStdString(store.stateFile().string()));
    host.start();
    if (!host.waitForConnection()) {
        std::fprintf(stderr, "The companion did not connect.\n");
        return 1;
    }
    // Each key gets its own context and the id of one exported creator, so the 32 keys show 32
    // different entries of the state file.
    for (size_t i = 0; i < ids.size(); ++i)
        host.send({{"event", "willAppear"},
                   {"context", "key" + std::to_string(i)},
                   {"payload", {{"settings", {{"creatorID", ids[i]}}}}}});
    test::waitUntil([] { return false; }, 3000); // warm-up: every key's four pulse images get drawn

    const long long pid = host.processId();
    // Startup and warm-up have already used CPU time and sent frames, so both totals are noted
    // here and subtracted after the window.
    const double before = cpuSeconds(pid);
    const size_t framesBefore = host.received().size();
    // The condition never holds, so this lasts the full window.
    test::waitUntil([] { return false; }, seconds * 1000);
    const double used = cpuSeconds(pid) - before;
    // 0.6 s used over 60 s prints as 1% of one core.
    std::printf("32 live keys, %d s: companion CPU %.3f s = %.3f%% of one core; %zu frames received\n",
                seconds, used, 100.0 * used / seconds, host.received().size() - framesBefore);
    return 0;
}
