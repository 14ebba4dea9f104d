// What the F3 read-out costs while hidden: its update alone, and a whole headless frame of a
// small scene with and without it. Hidden, it should only look at one key.
#include <benchmark/benchmark.h>

#include "engine/GameObject.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/FrameStatsOverlay.h"

namespace km {
namespace {

void BM_HiddenOverlayUpdate(benchmark::State& state) {
    HeadlessGame game{{}};
    auto* overlay =
        game.scene().CreateObject("FrameStatsOverlay")->AddComponent<FrameStatsOverlay>();
    game.Step();
    for (auto _ : state) overlay->Update();
    if (overlay->shown()) state.SkipWithError("the read-out showed itself");
}
BENCHMARK(BM_HiddenOverlayUpdate);

// A frame of 200 objects that do nothing, with the read-out (hidden) or without it.
void BM_FrameWithHiddenOverlay(benchmark::State& state) {
    HeadlessGame game{{}};
    for (int i = 0; i < 200; ++i) game.scene().CreateObject("Thing");
    if (state.range(0))
        game.scene().CreateObject("FrameStatsOverlay")->AddComponent<FrameStatsOverlay>();
    game.Step();
    for (auto _ : state) game.Step();
}
BENCHMARK(BM_FrameWithHiddenOverlay)->ArgName("overlay")->Arg(0)->Arg(1);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
