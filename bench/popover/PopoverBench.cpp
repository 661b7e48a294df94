/*
 * Measures how much heap the tracker view takes for each extra row. A fake source gives the view a
 * short list, pending events are run and the heap is read; a longer list then arrives through the
 * same source and its change signal, and the heap is read again. Each iteration builds a new view
 * and source, while one QApplication serves them all.
 */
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
    // QApplication keeps a reference to argc and needs argv for its whole life, hence the statics.
    static int argc = 1;
    static char name[] = "PopoverBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Creators as a watchlist has them: a third live, every other one with a stream title.
std::vector<CreatorSnapshot> watchlist(int count) {
    std::vector<CreatorSnapshot> creators;
    for (int i = 0; i < count; ++i) {
        CreatorSnapshot e = test::entry("Creator number " + std::to_string(i), static_cast<Platform>(i % 4),
                                        i % 3 ? LiveState::offline : LiveState::live);
        if (i % 2)
            e.observation.title = "Stream title number " + std::to_string(i);
        creators.push_back(std::move(e));
    }
    return creators;
}

void settle() {
    // Handling one event can post others, so a single pass might leave work unfinished.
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
        const std::unique_ptr<TrackerView> view = test::makeTrackerView(std::move(owned));
        view->show();
        settle();
        const double before = static_cast<double>(mallinfo2().uordblks);
        source.creators = watchlist(to);
        emit source.creatorsChanged();
        settle();
        // From 200 to 1000 rows the growth is divided by 800. It includes the source's own longer
        // list, and the last iteration's figure is the one reported.
        perRow = (static_cast<double>(mallinfo2().uordblks) - before) / (to - from);
    }
    state.counters["heap_bytes_per_row"] = perRow;
}
BENCHMARK(BM_PopoverHeapPerRow)->Args({200, 1000})->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
