// Rendering costs: a full frame of 400 sprites and 30 rich-text labels at 540 x 960 through
// the software renderer, and the layout of a 40-character rich label with its glyphs cached.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Textures.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/text/Fonts.h"
#include "engine/text/RichText.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "bench/RenderBenchScene.h"

namespace km {
namespace {

void BM_Frame400Sprites30Labels(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    HeadlessGame game{{}};
    OffscreenRenderer offscreen(540, 960, static_cast<int>(state.range(0)));  // 0: every core up to 8
    BuildRenderBenchScene(game.scene());
    game.Step();
    offscreen.Render(game.scene());  // uploads textures and fills the glyph cache
    for (auto _ : state) {
        offscreen.Render(game.scene());
        benchmark::ClobberMemory();
    }
    state.counters["drawCalls"] = offscreen.lastDrawCalls();
    state.counters["quads"] = static_cast<double>(offscreen.lastFrame().indices().size() / 6);
}
BENCHMARK(BM_Frame400Sprites30Labels)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RichLabelLayout40Chars(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    SdlGlyphRasterizer::EnsureInstalled();
    const std::string text = "LEVEL 10 OR <sprite=1> 50 OR <color=green>+25%</color> <sprite=2>0/3";
    TextStyle style;
    style.font = Fonts::Id(Fonts::kDefaultFont);
    style.fontSize = 40;
    style.autoSize = true;
    style.minSize = 10;
    style.maxSize = 48;
    TextLayoutResult out;
    LayoutText(ParseRichText(text), style, 500, 120, out);  // metrics cached from here on
    for (auto _ : state) {
        LayoutText(ParseRichText(text), style, 500, 120, out);
        benchmark::DoNotOptimize(out.glyphs.data());
    }
    state.counters["glyphs"] = static_cast<double>(out.glyphs.size());
}
BENCHMARK(BM_RichLabelLayout40Chars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
