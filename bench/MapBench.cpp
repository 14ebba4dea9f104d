// Start-up to the first rendered frame: the whole main screen (content loaded, the store,
// the game state, the map opening the saved location with its workshops, the top bar) beside
// the bare engine (an empty scene with one camera), both drawn once offscreen at 540 x 960.
// The first pass of each fills the texture and glyph caches; the figures are of the later,
// warm passes, as a second start of the game within one process would be.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Camera.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

void BM_StartupToFirstFrameMainScreen(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    Screen::SetSize(540, 960);
    for (auto _ : state) {
        test::ResetGameGlobals();
        test::TempDir dir;
        std::vector<std::string> errors;
        if (!LoadGameContent(KETTLEMARK_DATA_DIR, errors)) {
            for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
            state.SkipWithError("the content does not load");
            return;
        }
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        bool booted = false;
        o.boot = [&booted](Scene& s) { booted = BootScene(s, "scenes/main"); };
        auto game = std::make_unique<HeadlessGame>(o);
        game->Step();
        if (!booted || !SpawnedLocation::Current() || !MapManager::Instance()) {
            state.SkipWithError("the main screen did not open its location");
            return;
        }
        OffscreenRenderer offscreen(540, 960, 0);
        offscreen.Render(game->scene());
        benchmark::DoNotOptimize(offscreen.lastDrawCalls());
        state.PauseTiming();
        game.reset();
        test::ResetGameGlobals();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrameMainScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StartupToFirstFrameBareEngine(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    Screen::SetSize(540, 960);
    for (auto _ : state) {
        test::TempDir dir;
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [](Scene& s) {
            GameObject* cam = s.CreateObject("Camera");
            cam->transform().SetPosition({0, 0, -10});
            cam->AddComponent<Camera>();
        };
        auto game = std::make_unique<HeadlessGame>(o);
        game->Step();
        OffscreenRenderer offscreen(540, 960, 0);
        offscreen.Render(game->scene());
        benchmark::DoNotOptimize(offscreen.lastDrawCalls());
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrameBareEngine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
