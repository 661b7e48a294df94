#include "SkyvaneApp/Desktop/UrlOpener.h"
#include "SkyvaneApp/Views/AvatarLoader.h"
#include "SkyvaneApp/Views/TrackerView.h"
#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace skyvane;

void ensureApp() {
    static int argc = 1;
    static char name[] = "PopoverBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

class NoPictures : public HTTPTransport {
public:
    HTTPReply send(const HTTPRequest&, std::stop_token) const override {
        return HTTPReply::make("", 404, {});
    }
};

class NoOpener : public UrlOpener {
public:
    bool open(const std::string&) override { return false; }
};

// Creators as a watchlist has them: a third live, every other one with a stream title.
std::vector<CreatorSnapshot> watchlist(int count) {
    std::vector<CreatorSnapshot> creators;
    for (int i = 0; i < count; ++i) {
        CreatorSnapshot e;
        e.creator.id = Uuid::random();
        e.creator.platform = static_cast<Platform>(i % 4);
        e.creator.handle = "handle" + std::to_string(i);
        e.creator.name = "Creator number " + std::to_string(i);
        e.observation = Observation::make(i % 3 ? LiveState::offline : LiveState::live,
                                          fromEpochSeconds(1'800'000'000), 180);
        if (i % 2)
            e.observation.title = "Stream title number " + std::to_string(i);
        creators.push_back(std::move(e));
    }
    return creators;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    malloc_trim(0);
}

// What the list's heap grows by per row from `state.range(0)` rows to `state.range(1)`, shown.
void BM_PopoverHeapPerRow(benchmark::State& state) {
    ensureApp();
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    double perRow = 0;
    for (auto _ : state) {
        auto owned = std::make_unique<test::FakeTrackerSource>();
        test::FakeTrackerSource& source = *owned;
        source.creators = watchlist(from);
        auto avatars = std::make_unique<AvatarLoader>(std::make_shared<NoPictures>(),
                                                      [](std::function<void()> task) { task(); });
        TrackerView view(std::move(owned), std::move(avatars), std::make_shared<NoOpener>());
        view.show();
        settle();
        const double before = static_cast<double>(mallinfo2().uordblks);
        source.creators = watchlist(to);
        emit source.creatorsChanged();
        settle();
        perRow = (static_cast<double>(mallinfo2().uordblks) - before) / (to - from);
    }
    state.counters["heap_bytes_per_row"] = perRow;
}
BENCHMARK(BM_PopoverHeapPerRow)->Args({200, 1000})->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
