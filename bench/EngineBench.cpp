// The engine's steady-state costs: the 10-second heartbeat (snapshot, encode, replace state.json)
// beside the bare cost of writing the same bytes, and the merge of a refresh pass.
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "tests/support/FakeAdapter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace skyvane;
namespace fs = std::filesystem;

namespace {

const TimePoint kNow = fromEpochSeconds(1'780'000'000);

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/skyvane-bench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Answers every creator live, as a busy evening on a streaming platform would look.
class MemoryAdapter : public PlatformAdapter {
public:
    Platform platform() const override { return Platform::twitch; }
    double interval() const override { return 60; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token) const override {
        if (onFetch)
            onFetch();
        ObservationMap out;
        out.reserve(creators.size());
        for (const auto& c : creators) {
            Observation o = Observation::make(LiveState::live, now, 180);
            o.displayName = c.name;
            o.avatarURL = "https://static-cdn.example.test/user/" + c.handle + "-profile_image-300x300.png";
            o.streamURL = "https://www.twitch.tv/" + c.handle;
            o.title = "Saturday night cards and coins, come hang out with " + c.name;
            o.sessionID = "session-" + c.handle;
            out.emplace(c.id, std::move(o));
        }
        return out;
    }
    std::function<void()> onFetch;
};

struct World {
    TempFolder folder;
    fs::path dataFolder;
    std::shared_ptr<MemoryAdapter> adapter = std::make_shared<MemoryAdapter>();
    std::unique_ptr<LiveEngine> engine;
};

// An engine over a saved watchlist of n creators whose sessions are already recorded, after one pass.
std::unique_ptr<World> makeWorld(size_t n, LiveEngine::Options options = {}) {
    auto world = std::make_unique<World>();
    world->dataFolder = world->folder.path() / "Skyvane";
    SavedTracking saved;
    for (size_t i = 0; i < n; ++i) {
        Creator c;
        c.id = Uuid::random();
        c.platform = Platform::twitch;
        char handle[32];
        std::snprintf(handle, sizeof handle, "creator_%05zu", i);
        c.handle = handle;
        c.name = "Creator " + std::to_string(i);
        if (i % 2 == 0)
            c.avatarURL = "https://static-cdn.example.test/user/" + c.handle + ".png";
        saved.notifiedSessions[c.id.string()] = "session-" + c.handle;
        saved.creators.push_back(std::move(c));
    }
    const TrackingStore store(world->dataFolder);
    store.save(saved);
    world->engine =
        std::make_unique<LiveEngine>(store, LiveEngine::AdapterList{world->adapter}, std::move(options));
    world->engine->refresh(kNow, false);
    return world;
}

// Heartbeats ten seconds apart, as the loop makes them, while nothing the snapshot shows changes:
// each one writes state.json again with its own generatedAt. The moments cycle within the results'
// lifetime, so that every creator stays live.
TimePoint beatTime(std::size_t i) {
    return addSeconds(kNow, 10.0 * static_cast<double>(i % 17));
}

void BM_Heartbeat(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(world->engine->heartbeat(beatTime(++i)));
}

// A heartbeat right after a change of what the snapshot shows (a creator's alerts switched):
// built, encoded and written whole. The change itself is not timed.
void BM_HeartbeatAfterChange(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    const Uuid first = world->engine->creators().front().id;
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world->engine->setNotifications(i % 2 == 0, first);
        state.ResumeTiming();
        benchmark::DoNotOptimize(world->engine->heartbeat(beatTime(++i)));
    }
}

// The floor: the heartbeat's bytes written to a temporary file in the same folder and renamed.
void BM_HeartbeatFloor(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    const std::string bytes = encodeSnapshot(world->engine->snapshot(kNow));
    const std::string temp = (world->dataFolder / ".floor.tmp").string();
    const std::string target = (world->dataFolder / "floor.json").string();
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("floor write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The parts of the heartbeat, to see where its time goes.
void BM_Snapshot(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(world->engine->snapshot(kNow));
}

void BM_EncodeSnapshot(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    const Snapshot snapshot = world->engine->snapshot(kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeSnapshot(snapshot));
}

// A whole forced pass, both files written (tracking.json with its fsync).
void BM_RefreshPass(benchmark::State& state) {
    auto world = makeWorld(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(world->engine->refresh(kNow, true));
}

// The merge alone. With a progress callback the engine reads its clock right after the fetch
// returns (in the platform's thread) and again right after the merge, before the snapshot; the time
// between the two is the merge plus one thread hand-over. The data folder is replaced by a file so
// that the failing writes cost next to nothing.
void BM_RefreshMerge(benchmark::State& state) {
    struct Marks {
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> at;
    };
    auto marks = std::make_shared<Marks>();
    LiveEngine::Options options;
    options.now = [marks] {
        std::lock_guard lock(marks->mutex);
        marks->at.push_back(std::chrono::steady_clock::now());
        return kNow;
    };
    auto world = makeWorld(static_cast<size_t>(state.range(0)), options);
    fs::rename(world->dataFolder, world->folder.path() / "moved");
    std::ofstream(world->dataFolder) << "not a folder";
    const LiveEngine::ProgressCallback onProgress = [](const RefreshResult&) {};
    for (auto _ : state) {
        {
            std::lock_guard lock(marks->mutex);
            marks->at.clear();
        }
        const RefreshResult result = world->engine->refresh(kNow, true, onProgress);
        std::lock_guard lock(marks->mutex);
        if (!result.storageError || marks->at.size() != 2) {
            state.SkipWithError("unexpected pass");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(marks->at[1] - marks->at[0]).count());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}

// A page pass over n Whatnot creators whose results arrive one after another as fast as the
// adapter can report them; per result (the time of the pass divided by n).
std::shared_ptr<ProgressivePlatformAdapter> pageAdapter() {
    return std::make_shared<test::FakeProgressiveAdapter>(
        Platform::whatnot, 120,
        [](const std::vector<Creator>& creators, TimePoint now,
           const ProgressivePlatformAdapter::ResultCallback& onResult, std::stop_token) {
            ObservationMap out;
            for (const auto& c : creators) {
                Observation o = Observation::make(LiveState::offline, now, 180);
                o.noLiveShowDetected = true;
                onResult(c.id, o);
                out.emplace(c.id, std::move(o));
            }
            return out;
        });
}

void BM_PageResult(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    TempFolder folder;
    const TrackingStore store(folder.path() / "Skyvane");
    SavedTracking saved;
    for (size_t i = 0; i < n; ++i) {
        Creator c;
        c.id = Uuid::random();
        c.platform = Platform::whatnot;
        c.handle = "seller_" + std::to_string(i);
        c.name = "Seller " + std::to_string(i);
        saved.creators.push_back(std::move(c));
    }
    store.save(saved);
    LiveEngine engine(store, {pageAdapter()});
    std::size_t published = 0;
    const LiveEngine::ProgressCallback onProgress = [&](const RefreshResult& r) {
        published += r.snapshot.creators.size() > 0;
    };
    for (auto _ : state) {
        engine.invalidate(Platform::whatnot);
        engine.refresh(kNow, false, onProgress);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["publications/pass"] =
        static_cast<double>(published) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Heartbeat)->Apply(sizes);
BENCHMARK(BM_HeartbeatFloor)->Apply(sizes);
BENCHMARK(BM_HeartbeatAfterChange)->Apply(sizes);
BENCHMARK(BM_Snapshot)->Apply(sizes);
BENCHMARK(BM_EncodeSnapshot)->Apply(sizes);
BENCHMARK(BM_RefreshPass)->Apply(sizes);
BENCHMARK(BM_RefreshMerge)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_PageResult)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration in microseconds (the median when repeated).
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_micros[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::optional<double> micros(const std::string& name) const {
        auto it = m_micros.find(name);
        return it == m_micros.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::map<std::string, double> m_micros;
};

void printRatio(const char* what, std::optional<double> value, double target, const char* unit) {
    if (!value) {
        std::printf("  %-50s (not run)\n", what);
        return;
    }
    std::printf("  %-50s %10.2f%s  target <= %g%s  %s\n", what, *value, unit, target, unit,
                *value <= target ? "met" : "MISSED");
}

// What idle 10-second turns of the model's loop (heartbeat, then an unforced pass with nothing due)
// write, told by the files' inodes: every write replaces its file with a new one.
struct IdleWrites {
    double trackingPerTurn = 0;
    double statePerTurn = 0;
    double turnsWritingStateTwice = 0;
};

ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

IdleWrites idleWrites(size_t creators) {
    constexpr int kTurns = 5; // within the platform's 60-s interval: nothing is due
    // The pass reads "the current moment" from the same clock as the heartbeat, as in the app.
    auto clock = std::make_shared<TimePoint>(kNow);
    auto world = makeWorld(creators, LiveEngine::Options{.now = [clock] { return *clock; }});
    const TrackingStore store(world->dataFolder);
    const LiveEngine::ProgressCallback onProgress = [](const RefreshResult&) {};
    int tracking = 0, state = 0, twice = 0;
    ino_t trackingInode = inodeOf(store.trackingFile()), stateInode = inodeOf(store.stateFile());
    for (int turn = 1; turn <= kTurns; ++turn) {
        const TimePoint at = addSeconds(kNow, 10.0 * turn);
        *clock = at;
        int stateThisTurn = 0;
        auto look = [&] {
            const ino_t t = inodeOf(store.trackingFile()), s = inodeOf(store.stateFile());
            tracking += t != trackingInode;
            stateThisTurn += s != stateInode;
            trackingInode = t;
            stateInode = s;
        };
        world->engine->heartbeat(at);
        look();
        world->engine->refresh(at, false, onProgress);
        look();
        state += stateThisTurn;
        twice += stateThisTurn > 1;
    }
    return {double(tracking) / kTurns, double(state) / kTurns, double(twice)};
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto ratio = [&](const std::string& a, const std::string& b) -> std::optional<double> {
        const auto x = collector.micros(a), y = collector.micros(b);
        if (!x || !y || *y <= 0)
            return std::nullopt;
        return *x / *y;
    };
    const auto merge = collector.micros("BM_RefreshMerge/1000");
    std::printf("\nTargets\n");
    printRatio("heartbeat / floor at 1,000 creators", ratio("BM_Heartbeat/1000", "BM_HeartbeatFloor/1000"), 2,
               "x");
    printRatio("heartbeat 10,000 / 1,000 creators", ratio("BM_Heartbeat/10000", "BM_Heartbeat/1000"), 12,
               "x");
    printRatio("merge of a pass of 1,000 results", merge ? std::optional(*merge / 1000) : std::nullopt, 1,
               " ms");
    for (const size_t n : {size_t(0), size_t(1000)}) {
        const IdleWrites idle = idleWrites(n);
        const std::string suffix = " (" + std::to_string(n) + " creators)";
        printRatio(("tracking.json written per idle turn" + suffix).c_str(), idle.trackingPerTurn, 0, "");
        // tracking.json is the only file synced: the file and its folder, once per write.
        printRatio(("fsyncs per idle turn" + suffix).c_str(), 2 * idle.trackingPerTurn, 0, "");
        printRatio(("state.json written per idle turn" + suffix).c_str(), idle.statePerTurn, 1, "");
        printRatio(("turns writing state.json twice" + suffix).c_str(), idle.turnsWritingStateTwice, 0, "");
    }
    std::printf("\nFor reference\n");
    for (const char* n : {"10", "1000", "10000"}) {
        const std::string label = std::string("heartbeat / floor at ") + n;
        if (auto r = ratio(std::string("BM_Heartbeat/") + n, std::string("BM_HeartbeatFloor/") + n))
            std::printf("  %-50s %10.2fx\n", label.c_str(), *r);
    }
    return 0;
}
