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

namespace km {
namespace {

const char* kSprites[] = {"rigs/knight/preview", "rigs/archer/preview", "rigs/mage/preview", "rigs/enemy/preview",
                          "rigs/worker/preview", "weapons/sword",       "weapons/axe",       "battlefield/bush",
                          "battlefield/rock",    "fx/flame",            "fx/spark",          "icons/coin"};

const char* kLabels[] = {"<sprite=0> 12.5K", "<sprite=1> 250", "LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3",
                         "<color=green>DMG 120</color> > 150", "<size=60%>UNLOCK ON\n</size>LEVEL 12",
                         "<mspace=0.5em>01:23:45</mspace>", "<space=1em>upgrade", "<color=#FF00FF>-1.2K HP"};

// A battle-like scene: a camera over 400 sprites of rig parts, props and effects at various
// sizes and rotations, and an overlay canvas with 30 labels.
void BuildScene(Scene& scene) {
    GameObject* cam = scene.CreateObject("Camera");
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>()->SetOrthographicSize(12.8f);
    uint32_t r = 12345;
    auto rnd = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>(r >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 400; ++i) {
        GameObject* g = scene.CreateObject("S");
        g->transform().SetPosition({rnd() * 14 - 7, rnd() * 24 - 12, rnd() * 4});
        if (i % 3 == 0) g->transform().SetLocalRotation(Quaternion::Euler(0, 0, rnd() * 360));
        float s = 0.5f + rnd();
        g->transform().SetLocalScale({s, s, 1});
        auto* sr = g->AddComponent<SpriteRenderer>();
        sr->SetSprite(kSprites[i % (sizeof kSprites / sizeof kSprites[0])]);
        sr->SetSortingOrder(static_cast<int>(rnd() * 100));
        sr->SetFlipX(i % 2 == 0);
    }
    GameObject* ui = scene.CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    for (int i = 0; i < 30; ++i) {
        GameObject* g = scene.CreateObject("Label", ui);
        g->AddComponent<RectTransform>()->Place({0, 0}, {40.0f + static_cast<float>(i % 2) * 520, 60.0f * static_cast<float>(i / 2) + 40},
                                                {480, 56}, {0, 0});
        auto* t = g->AddComponent<Text>();
        t->SetText(kLabels[i % (sizeof kLabels / sizeof kLabels[0])]);
        t->SetFontSize(40);
    }
}

void BM_Frame400Sprites30Labels(benchmark::State& state) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    HeadlessGame game{{}};
    OffscreenRenderer offscreen(540, 960, static_cast<int>(state.range(0)));  // 0: every core up to 8
    BuildScene(game.scene());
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
