// Runs the app's Whatnot page checks for a while under one helper lifetime and prints what the
// page-reader helper cost: CPU-seconds and MB-minutes (PSS) of the helper and its web-engine
// processes, and how often a helper was started. Driven by policy.sh; the real engine schedules
// the checks (every 120 s after the last ended, on a 10-s turn) and reads go through the real
// client and helper to fixture pages on loopback.
// Usage: page-reader-policy <helper> <base URL> <creators> <seconds> <helper idle seconds>
#include "SkyvaneApp/Desktop/PageReaderClient.h"
#include "SkyvaneCore/adapters/whatnot/WhatnotBrowserAdapter.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/model/Creator.h"
#include "SkyvaneCore/pages/PublicPageProbe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace skyvane;

namespace {

struct ProcStat {
    long ppid = 0;
    char state = '?';
    double cpu = 0; // own and reaped children's CPU-seconds
};

std::map<long, ProcStat> allProcesses() {
    std::map<long, ProcStat> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        ProcStat s;
        std::string f;
        fields >> s.state >> s.ppid;
        double times[4] = {};
        for (int i = 5; i <= 17 && fields >> f; ++i)
            if (i >= 14)
                times[i - 14] = std::atof(f.c_str()) / tick;
        s.cpu = times[0] + times[1] + times[2] + times[3];
        out[pid] = s;
    }
    ::closedir(proc);
    return out;
}

std::vector<long> descendants(const std::map<long, ProcStat>& all, long root) {
    std::vector<long> out;
    std::vector<long> queue{root};
    while (!queue.empty()) {
        const long parent = queue.back();
        queue.pop_back();
        for (const auto& [pid, s] : all)
            if (s.ppid == parent) {
                out.push_back(pid);
                queue.push_back(pid);
            }
    }
    return out;
}

// Proportional memory of a process, all of it and its anonymous part (what cannot be dropped and
// read back from the files it maps), in MB.
struct Memory {
    double pss = 0, anon = 0;
};

Memory memoryOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    Memory m;
    double kb = 0;
    while (in >> key) {
        if (key == "Pss:" && in >> kb)
            m.pss = kb / 1024;
        else if (key == "Pss_Anon:" && in >> kb)
            m.anon = kb / 1024;
        in.ignore(1 << 12, '\n');
    }
    return m;
}

double reapedChildrenCpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Samples the helper processes once a second: memory over time, helpers started, and reaps the
// web-engine processes a helper left behind (this process is their subreaper), so their CPU counts.
struct Sampler {
    explicit Sampler(PageReaderClient& c) : client(c) {}
    PageReaderClient& client;
    std::atomic<bool> stop{false};
    double mbMinutes = 0, anonMbMinutes = 0, peakMB = 0, sumMB = 0;
    int samples = 0;
    std::set<long> helpers;

    void run() {
        auto last = std::chrono::steady_clock::now();
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (const long helper = client.helperPid())
                helpers.insert(helper);
            const auto all = allProcesses();
            Memory sum;
            for (const long pid : descendants(all, ::getpid())) {
                const Memory m = memoryOf(pid);
                sum.pss += m.pss;
                sum.anon += m.anon;
                const auto& s = all.at(pid);
                if (s.state == 'Z' && s.ppid == ::getpid() && !helpers.count(pid))
                    ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG); // left behind by a helper
            }
            mbMinutes += sum.pss * dt / 60;
            anonMbMinutes += sum.anon * dt / 60;
            peakMB = std::max(peakMB, sum.pss);
            sumMB += sum.pss;
            ++samples;
        }
    }
};

// CPU-seconds of every process this one started: those already reaped, and those still running
// with the children they reaped.
double helperCpu() {
    double cpu = reapedChildrenCpu();
    const auto all = allProcesses();
    for (const long pid : descendants(all, ::getpid()))
        cpu += all.at(pid).cpu;
    return cpu;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <helper> <base URL> <creators> <seconds> <helper idle seconds>\n",
                     argv[0]);
        return 2;
    }
    const std::string base = argv[2];
    const int count = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const double idle = std::atof(argv[5]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    PageReaderClient client(argv[1], idle);
    PublicPageProbe probe(client, [](const std::string&) {});
    // The app reads https://www.whatnot.com/user/<handle>; here the same path on loopback.
    const PageReader toLoopback = [&](const std::string& url, Platform platform, std::stop_token stop) {
        return probe.read(base + url.substr(url.find("/user/")) + "/", platform, stop);
    };
    const auto dir =
        std::filesystem::temp_directory_path() / ("skyvane-page-reader-policy-" + std::to_string(::getpid()));
    LiveEngine engine(TrackingStore(dir), {std::make_shared<WhatnotBrowserAdapter>(toLoopback)});
    for (int i = 0; i < count; ++i)
        engine.add(Creator::create(Uuid::random(), Platform::whatnot, "c" + std::to_string(i),
                                   "c" + std::to_string(i), true));

    Sampler sampler(client);
    std::thread sampling([&] { sampler.run(); });
    std::atomic<int> reads{0};
    std::atomic<bool> passRunning{false};
    std::vector<std::thread> passes;
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::duration<double>(seconds);
    // The app's 10-second turn: a pass when none runs; the engine decides what is due.
    for (auto turn = started; turn < end; turn += std::chrono::seconds(10)) {
        std::this_thread::sleep_until(turn);
        if (passRunning.exchange(true))
            continue;
        passes.emplace_back([&] {
            engine.refresh(systemNow(), false, [&](const RefreshResult&) { ++reads; });
            passRunning = false;
        });
    }
    std::this_thread::sleep_until(end);
    const double cpu = helperCpu();
    sampler.stop = true;
    sampling.join();
    std::printf(
        "creators=%d seconds=%.0f helper-idle=%.0f: helper CPU %.2f s (%.3f%% of one core), memory "
        "%.0f MB-min (average %.0f MB PSS, peak %.0f MB; anonymous %.0f MB-min), helpers started %zu, "
        "page results %d\n",
        count, seconds, idle, cpu, 100 * cpu / seconds, sampler.mbMinutes,
        sampler.samples ? sampler.sumMB / sampler.samples : 0.0, sampler.peakMB, sampler.anonMbMinutes,
        sampler.helpers.size(), reads.load());
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    // The helper and its engine go at once, and so does this process: nothing waits on a pass.
    for (const long pid : descendants(allProcesses(), ::getpid()))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    std::_Exit(0);
}
