#include "KeyRenderer.h"
#include "StateFileReader.h"

#include "SkyvaneCore/ModelJson.h"
#include "SkyvaneCore/TrackingStore.h"
#include "SkyvaneCore/Uuid.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace skyvane;

void ensureApp() {
    static int argc = 1;
    static char name[] = "DeckBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

std::filesystem::path packageAssets() { return std::filesystem::path(SKYVANE_DECK_PACKAGE_DIR) / "Assets"; }

// The floor: encoding a blank 144 x 144 image as PNG.
void BM_PngEncodeBlank(benchmark::State& state) {
    ensureApp();
    QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(static_cast<int>(state.range(0)));
        writer.write(image);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_PngEncodeBlank)->Arg(-1)->Arg(0)->Arg(50)->Arg(90)->ArgName("quality")->Unit(benchmark::kMicrosecond);

void BM_RenderKey(benchmark::State& state) {
    ensureApp();
    const KeyRenderer renderer(packageAssets());
    QImage avatar(60, 60, QImage::Format_ARGB32_Premultiplied);
    avatar.fill(QColor(40, 120, 200));
    const bool live = state.range(0) != 0;
    int phase = 0;
    for (auto _ : state) {
        const QByteArray png = renderer.render("Creator Name", "Twitch", live ? "LIVE" : "OFFLINE", live, phase++, &avatar);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_RenderKey)->Arg(0)->Arg(1)->ArgName("live")->Unit(benchmark::kMicrosecond);

std::filesystem::path writeState(int creators) {
    const auto dir = std::filesystem::temp_directory_path() / ("skyvane-deck-bench-" + std::to_string(creators));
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

} // namespace

BENCHMARK_MAIN();
