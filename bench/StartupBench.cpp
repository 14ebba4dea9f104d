// Start-up to the first frame of the main screen on the offscreen path, phase by phase, each
// iteration from cold caches: the content documents loaded (from the build's content cache, as
// a start does, or with cache:0 every file read and checked, as a start after an edit does),
// the main scene built, its textures decoded and the first frame drawn at 540 x 960. The
// counters give each phase in milliseconds; the window's own figure comes from
// `kettlemark --stats` (see README.md).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "engine/Application.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Textures.h"
#include "engine/text/Fonts.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    double content = 0, scene = 0, textures = 0, frame = 0;
    for (auto _ : state) {
        // A fresh process knows no texture, glyph or saved value.
        test::ResetGameGlobals();
        Textures::Reset();
        Fonts::ClearCaches();
        test::TempDir dir;

        auto start = Clock::now();
        std::vector<std::string> errors;
        const ContentSource source =
            state.range(1) ? ContentSource::CacheWhenFresh : ContentSource::CheckEveryFile;
        if (!LoadGameContent(KETTLEMARK_DATA_DIR, errors, source)) {
            for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
            state.SkipWithError("the content has errors");
            break;
        }
        content += MsSince(start);

        start = Clock::now();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [](Scene& s) { BootScene(s, "scenes/main"); };
        auto game = std::make_unique<HeadlessGame>(o);
        scene += MsSince(start);

        start = Clock::now();
        double decodedBefore = Textures::decodeSeconds();
        OffscreenRenderer offscreen(540, 960, static_cast<int>(state.range(0)));
        offscreen.Render(game->scene());
        game->Step();
        offscreen.Render(game->scene());
        double decoded = (Textures::decodeSeconds() - decodedBefore) * 1000;
        textures += decoded;
        frame += MsSince(start) - decoded;
        benchmark::ClobberMemory();

        state.PauseTiming();  // tearing the game down is not start-up
        game.reset();
        state.ResumeTiming();
    }
    auto perIteration = [&](double ms) {
        return benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    };
    state.counters["content_ms"] = perIteration(content);
    state.counters["scene_ms"] = perIteration(scene);
    state.counters["textures_ms"] = perIteration(textures);
    state.counters["first_frame_ms"] = perIteration(frame);
    test::ResetGameGlobals();
}
// threads: for the offscreen drawing, 0 every core up to 8.
BENCHMARK(BM_StartupToFirstFrame)
    ->ArgNames({"threads", "cache"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace km
BENCHMARK_MAIN();
