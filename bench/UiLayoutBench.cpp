// The UI layout step and hit-testing of one frame: a window of 40 widgets (ten rows of an
// icon, two labels and a price button) in a column of rows, on a 540 x 960 screen. Measured when
// nothing changed, when nothing in the window changed while the world around it moves (so the quick
// test opens and the window's watch list is read), and when every label's text changes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/sdl/SdlFonts.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

constexpr int kRows = 10, kWidgetsPerRow = 4;

struct Window {
    std::vector<Text*> labels;
    GameObject* world = nullptr;  // a sprite-less object that moves, standing in for the battle
    Canvas* canvas = nullptr;
    RectTransform* target = nullptr;  // a price button halfway down
    Vector2 point;                    // the screen point over it that each frame tests
};

Text* Label(Scene& scene, GameObject* parent, const char* text) {
    GameObject* g = scene.CreateObject("Label", parent);
    g->AddComponent<RectTransform>();
    auto* t = g->AddComponent<Text>();
    t->SetText(text);
    t->SetFontSize(34);
    t->SetRaycastTarget(false);
    return t;
}

// An upgrade-shop-like window: a column fitted to its rows, each row an icon, a name that
// takes the spare width, a level sized by its text and a price button, all ten rows alike.
Window BuildWindow(Scene& scene) {
    Window w;
    scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
    w.world = scene.CreateObject("World");
    GameObject* ui = scene.CreateObject("Canvas");
    w.canvas = ui->AddComponent<Canvas>();
    GameObject* frame = scene.CreateObject("Window", ui);
    frame->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {1000, 10});
    frame->AddComponent<Image>()->SetColor({0.2f, 0.2f, 0.3f, 1});
    auto* column = frame->AddComponent<VerticalLayoutGroup>();
    column->SetPadding(20, 20, 20, 20);
    column->SetSpacing(12);
    column->SetChildForceExpand(true, false);
    frame->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    for (int r = 0; r < kRows; ++r) {
        GameObject* row = scene.CreateObject("Row", frame);
        row->AddComponent<RectTransform>();
        auto* line = row->AddComponent<HorizontalLayoutGroup>();
        line->SetSpacing(10);
        line->SetChildForceExpand(false, true);
        row->AddComponent<LayoutElement>()->SetMinSize({-1, 100});

        GameObject* icon = scene.CreateObject("Icon", row);
        icon->AddComponent<RectTransform>();
        icon->AddComponent<Image>();
        icon->AddComponent<LayoutElement>()->SetPreferredSize({100, -1});
        Text* name = Label(scene, row, "Sword damage");
        name->gameObject()->AddComponent<LayoutElement>()->SetFlexibleSize({1, -1});
        w.labels.push_back(name);
        w.labels.push_back(Label(scene, row, "Lv 12"));
        GameObject* button = scene.CreateObject("Buy", row);
        button->AddComponent<RectTransform>();
        button->AddComponent<Image>();
        button->AddComponent<Button>();
        button->AddComponent<LayoutElement>()->SetPreferredSize({220, -1});
        if (r == kRows / 2) w.target = button->GetComponent<RectTransform>();
        Text* price = Label(scene, button, "<sprite=0> 12.5K");
        price->GetComponent<RectTransform>()->Stretch(8, 8, 8, 8);
        w.labels.push_back(price);
    }
    return w;
}

// The step's work and one pointer test over a button in the middle of the window.
void LayoutAndHit(Scene& scene, Vector2 point) {
    Layout::Run(scene);
    Graphic* hit = EventSystem::Raycast(scene, point);
    benchmark::DoNotOptimize(hit);
}

void Prepare(benchmark::State& state, HeadlessGame& game, Window& w) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    SdlGlyphRasterizer::EnsureInstalled();
    Screen::SetSize(540, 960);
    w = BuildWindow(game.scene());
    game.Step();
    Rect r = w.target->rect();
    w.point = (w.canvas->CanvasToScreen(nullptr) * w.target->toCanvas())
                  .Apply({r.x + r.width / 2, r.y + r.height / 2});
    // The pointer must land on the button, or the hit test measured would be a miss.
    Graphic* g = EventSystem::Raycast(game.scene(), w.point);
    if (!g || !g->GetComponent<Button>())
        state.SkipWithError("the test point is not over a button");
}

void BM_UiLayoutAndHitUnchanged(benchmark::State& state) {
    HeadlessGame game{{}};
    Window w;
    Prepare(state, game, w);
    for (auto _ : state) LayoutAndHit(game.scene(), w.point);
    state.counters["widgets"] = kRows * kWidgetsPerRow;
}
BENCHMARK(BM_UiLayoutAndHitUnchanged)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UiLayoutAndHitWhileTheWorldMoves(benchmark::State& state) {
    HeadlessGame game{{}};
    Window w;
    Prepare(state, game, w);
    float x = 0;
    for (auto _ : state) {
        w.world->transform().SetLocalPosition({x += 0.01f, 0, 0});
        LayoutAndHit(game.scene(), w.point);
    }
}
BENCHMARK(BM_UiLayoutAndHitWhileTheWorldMoves)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UiLayoutAndHitTextsChange(benchmark::State& state) {
    HeadlessGame game{{}};
    Window w;
    Prepare(state, game, w);
    // Amounts as a shop shows them, new every frame.
    std::vector<std::string> amounts;
    for (int i = 0; i < 97; ++i)
        amounts.push_back("<sprite=0> " + std::to_string(100 + i * 37) + "." +
                          std::to_string(i % 10) + "K");
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < w.labels.size(); ++i)
            w.labels[i]->SetText(amounts[(frame + i) % amounts.size()]);
        LayoutAndHit(game.scene(), w.point);
    }
    state.counters["texts"] = static_cast<double>(w.labels.size());
}
BENCHMARK(BM_UiLayoutAndHitTextsChange)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
