#include "SkyvaneCore/base/Uuid.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/model/SnapshotDecoder.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "SkyvaneDeck/KeyRenderer.h"
#include "SkyvaneDeck/StateFileReader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

using namespace skyvane;

// Qt keeps references to argc and argv for as long as the application lives, hence the statics.
// The instance check lets each benchmark call this freely, and the platform must be in the
// environment before the constructor reads it. The application is left alive until the process
// ends.
void ensureApp() {
    static int argc = 1;
    static char name[] = "DeckBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

std::filesystem::path packageAssets() {
    return std::filesystem::path(SKYVANE_DECK_PACKAGE_DIR) / "Assets";
}

// PNG is lossless, so the quality only trades encoding time against size; -1 selects Qt's default.
QByteArray encodePng(const QImage& image, int quality) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(image);
    return png;
}

QImage blankKey() {
    QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// The side equals KeyRenderer::kAvatarSize, so the render is timed with a picture already at the
// circle's size. Change both together.
QImage avatarPicture() {
    QImage avatar(60, 60, QImage::Format_ARGB32_Premultiplied);
    avatar.fill(QColor(40, 120, 200));
    return avatar;
}

// The floor: encoding a blank 144 x 144 image as PNG.
void BM_PngEncodeBlank(benchmark::State& state) {
    ensureApp();
    const QImage image = blankKey();
    for (auto _ : state) {
        const QByteArray png = encodePng(image, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_PngEncodeBlank)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(50)
    ->Arg(90)
    ->ArgName("quality")
    ->Unit(benchmark::kMicrosecond);

void BM_RenderKey(benchmark::State& state) {
    ensureApp();
    // Built outside the timed loop, so loading the assets is not part of the render time.
    const KeyRenderer renderer(packageAssets());
    const QImage avatar = avatarPicture();
    const bool live = state.range(0) != 0;
    int phase = 0;
    for (auto _ : state) {
        // The growing phase walks through the pulse frames, while the name stays the same in every
        // iteration.
        const QByteArray png =
            renderer.render("Creator Name", "Twitch", live ? "LIVE" : "OFFLINE", live, phase++, &avatar);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_RenderKey)->Arg(0)->Arg(1)->ArgName("live")->Unit(benchmark::kMicrosecond);

std::filesystem::path writeState(int creators) {
    // The count is part of the folder name, so files of different sizes do not overwrite each
    // other. A repeated call with the same count uses the same folder again.
    const auto dir =
        std::filesystem::temp_directory_path() / ("skyvane-deck-bench-" + std::to_string(creators));
    Snapshot s;
    s.generatedAt = systemNow();
    for (int i = 0; i < creators; ++i) {
        Creator c;
        c.id = Uuid::random();
        c.platform = Platform::twitch;
        c.handle = "creator" + std::to_string(i);
        c.name = "Creator " + std::to_string(i);
        Observation o = Observation::make(LiveState::live, s.generatedAt, 300);
        o.streamURL = "https://www.twitch.tv/" + c.handle;
        o.avatarURL = "https://static-cdn.example/" + c.handle + ".png";
        o.displayName = c.name;
        s.creators.push_back({c, o});
    }
    TrackingStore(dir).exportSnapshot(s);
    return dir / "state.json";
}

// A pass over an unchanged state file: one stat, no decode.
void BM_StatePollUnchanged(benchmark::State& state) {
    StateFileReader reader(writeState(static_cast<int>(state.range(0))));
    // This first read does the decoding outside the timed loop. The "decodes" counter then shows
    // whether the loop really hit the unchanged case: 1 means that nothing was decoded after this
    // line.
    reader.read();
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.read().has_value());
    state.counters["decodes"] = static_cast<double>(reader.decodes());
}
BENCHMARK(BM_StatePollUnchanged)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What each pass would cost if the file were read and decoded every time (a changed file).
void BM_StateReadAndDecode(benchmark::State& state) {
    const auto path = writeState(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeSnapshot(readWholeFile(path)).creators.size());
}
BENCHMARK(BM_StateReadAndDecode)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same, as the companion decodes a state file that keeps changing: one decoder, successive
// versions of the file (generatedAt moves on; the creators and their links stay).
void BM_StateDecodeAsTheCompanion(benchmark::State& state) {
    const std::string text = readWholeFile(writeState(static_cast<int>(state.range(0))));
    SnapshotDecoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(text).creators.size());
}
BENCHMARK(BM_StateDecodeAsTheCompanion)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// Processor time of the whole process, all threads included. Time spent waiting while other
// programs run is not counted, unlike with a wall clock.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F> double secondsFor(int times, F&& work) {
    const double start = cpuSeconds();
    for (int i = 0; i < times; ++i)
        work(i);
    return cpuSeconds() - start;
}

// Takes a copy, so sorting leaves the caller's rounds in order. With 25 values it returns index
// 12, the middle one; an even count would give the upper of the two middle values. The list must
// not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One key render (drawing and encoding, every call a new name) against a blank 144 x 144 PNG
// encode at Qt's default level. The three are timed in turns, round after round, so that a
// shared machine's load falls on them alike; the median round counts.
void reportRenderRatio() {
    constexpr double kTarget = 1.5;
    constexpr int kRounds = 25;
    constexpr int kCalls = 40;
    ensureApp();
    const KeyRenderer renderer(packageAssets());
    const QImage blank = blankKey();
    const QImage avatar = avatarPicture();
    // Shared by the offline and live renders and never reset, so no name comes twice: 25 rounds of
    // 2 x 40 calls use "Creator 1" to "Creator 2000".
    int serial = 0;
    auto render = [&](bool live) {
        // The flag is captured by value because the outer lambda's parameter is gone once it
        // returns; the other captures refer to locals that outlive the calls.
        return [&, live](int i) {
            const QString name = QStringLiteral("Creator ") + QString::number(++serial);
            benchmark::DoNotOptimize(
                renderer.render(name, "Twitch", live ? "LIVE" : "OFFLINE", live, i, &avatar).data());
        };
    };
    std::vector<double> offline, live;
    for (int round = 0; round < kRounds; ++round) {
        const double floor =
            secondsFor(kCalls, [&](int) { benchmark::DoNotOptimize(encodePng(blank, -1).data()); });
        // Both sides make kCalls calls, so the count cancels out: 6 ms of renders over a 5 ms
        // floor gives 1.2. Dividing by the same round's floor keeps a slow round from distorting
        // the ratio.
        offline.push_back(secondsFor(kCalls, render(false)) / floor);
        live.push_back(secondsFor(kCalls, render(true)) / floor);
    }
    // Both kinds of key must meet the target: medians of 1.4 and 1.6 print "missed", while exactly
    // 1.5 still counts as met.
    const double worst = std::max(median(offline), median(live));
    std::printf("key render / blank 144x144 PNG encode (default level): offline %.2fx, live %.2fx "
                "(median of %d rounds; target <= %.1fx): %s\n",
                median(offline), median(live), kRounds, kTarget, worst <= kTarget ? "met" : "missed");
}

// Decoding state.json of 1,000 creators in the companion against the engine encoding the same
// snapshot, timed in turns round after round; the median round counts. "Cold" is a decoder that
// has seen none of the file's links yet (the companion's first read).
void reportDecodeRatio() {
    constexpr double kTarget = 3;
    constexpr int kRounds = 15;
    constexpr int kCalls = 20;
    const std::string text = readWholeFile(writeState(1000));
    const Snapshot snapshot = decodeSnapshot(text);
    SnapshotDecoder decoder;
    decoder.decode(text);
    std::vector<double> warm, cold, tree;
    std::vector<double> encodeMs;
    for (int round = 0; round < kRounds; ++round) {
        const double encode =
            secondsFor(kCalls, [&](int) { benchmark::DoNotOptimize(encodeSnapshot(snapshot).size()); });
        encodeMs.push_back(encode / kCalls * 1e3);
        warm.push_back(
            secondsFor(kCalls, [&](int) { benchmark::DoNotOptimize(decoder.decode(text).creators.size()); }) /
            encode);
        cold.push_back(secondsFor(kCalls,
                                  [&](int) {
                                      SnapshotDecoder first;
                                      benchmark::DoNotOptimize(first.decode(text).creators.size());
                                  }) /
                       encode);
        tree.push_back(
            secondsFor(kCalls, [&](int) { benchmark::DoNotOptimize(decodeSnapshot(text).creators.size()); }) /
            encode);
    }
    const double ratio = median(warm);
    std::printf("state.json decode / engine encode, 1,000 creators (encode %.2f ms): %.2fx "
                "(median of %d rounds; target <= %.0fx): %s\n",
                median(encodeMs), ratio, kRounds, kTarget, ratio <= kTarget ? "met" : "missed");
    std::printf("  for reference: first decode (no links seen yet) %.2fx, JSON tree decode %.2fx\n",
                median(cold), median(tree));
}

} // namespace

// The registered benchmarks (Google Benchmark flags apply; --benchmark_filter=^$ runs none), then
// the key render ratio and the state file's decode ratio with their targets.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRenderRatio();
    reportDecodeRatio();
    return 0;
}
