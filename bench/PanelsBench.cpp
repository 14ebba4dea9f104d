// One whole frame while a window of 40 widgets (ten rows of an icon, two labels and a price
// button) opens and closes without pause, on a 540 x 960 screen: the panel's update, the
// layout step that follows its scale or slide, and a pointer test, as the game runs them.
// The target is at most 0.2 ms a frame. A window at rest is measured beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Utils.h"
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
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIStack.h"

namespace km {
namespace {

// The second number only feeds the widgets counter: BuildWindow adds the icon, two labels and
// button by hand, so a change there must be repeated here. The label inside the button is not
// counted, which gives 10 x 4 = 40.
constexpr int kRows = 10, kWidgetsPerRow = 4;

// Text is no raycast target, so a pointer over a price meets the button and not its label.
void Label(Scene& scene, GameObject* parent, const char* text) {
    GameObject* g = scene.CreateObject("Label", parent);
    g->AddComponent<RectTransform>();
    auto* t = g->AddComponent<Text>();
    t->SetText(text);
    t->SetFontSize(34);
    t->SetRaycastTarget(false);
}

// Builds the window but does not open it; the caller does that, or sets startOpen, on the panel
// returned.
AnimateUI* BuildWindow(Scene& scene, AnimType type) {
    scene.CreateObject("Services")->AddComponent<Utils>();
    scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
    GameObject* ui = scene.CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    GameObject* frame = scene.CreateObject("Shop", ui);
    frame->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {1000, 1400});
    frame->AddComponent<Image>()->SetColor({0.2f, 0.2f, 0.3f, 1});
    // The rows fit the frame's height of 1400: ten of 100, nine gaps of 12 and 40 of padding come
    // to 1148.
    auto* column = frame->AddComponent<VerticalLayoutGroup>();
    column->SetPadding(20, 20, 20, 20);
    column->SetSpacing(12);
    column->SetChildForceExpand(true, false);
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
        // Of the 960 inside the padding, three gaps take 30, the icon 100 and the button 220,
        // which leaves 610 for the two labels.
        icon->AddComponent<LayoutElement>()->SetPreferredSize({100, -1});
        Label(scene, row, "Sword damage");
        Label(scene, row, "Lv 12");
        GameObject* button = scene.CreateObject("Buy", row);
        button->AddComponent<RectTransform>();
        button->AddComponent<Image>();
        button->AddComponent<Button>();
        button->AddComponent<LayoutElement>()->SetPreferredSize({220, -1});
        Label(scene, button, "<sprite=0> 12.5K");
    }
    auto* panel = frame->AddComponent<AnimateUI>();
    panel->animationType = type;
    return panel;
}

// Clears what a former run left in process-wide state: the stack and openSoles could still name
// panels of a game that is gone. It runs before BuildWindow, which adds a new Utils.
void Prepare() {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    SdlGlyphRasterizer::EnsureInstalled();
    Screen::SetSize(540, 960);
    UIStack::Default().ClearStack();
    AnimateUI::openSoles.clear();
    Utils::ResetState();
}

// The argument is the AnimType as an integer, so one body measures a scale, a slide and a fade.
void BM_PanelFrameWhileAnimating(benchmark::State& state) {
    HeadlessGame game{{}};
    Prepare();
    AnimateUI* panel = BuildWindow(game.scene(), static_cast<AnimType>(state.range(0)));
    // The window's first frame is run untimed, before the opening starts.
    game.Step();
    panel->OpenInStack();
    int frames = 0, turns = 0;
    for (auto _ : state) {
        // Turning round the moment it arrives keeps it moving in every measured frame.
        if (panel->FinishedAnimating()) {
            // isOpen tells which way the finished move went: after an opening the stack closes the
            // panel, after a closing it is opened again.
            if (panel->isOpen)
                panel->StackBack();
            else
                panel->OpenInStack();
            ++turns;
        }
        game.Step();
        ++frames;
    }
    state.counters["widgets"] = kRows * kWidgetsPerRow;
    // Frames divided by turns gives the length of a move: 600 frames with 20 turns would be 30
    // frames each. No turns means that no move finished.
    state.counters["turns"] = turns;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_PanelFrameWhileAnimating)
    ->ArgName("type")
    ->Arg(static_cast<int>(AnimType::Scale))
    ->Arg(static_cast<int>(AnimType::HideBottom))
    ->Arg(static_cast<int>(AnimType::AlphaFade))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PanelFrameAtRest(benchmark::State& state) {
    HeadlessGame game{{}};
    Prepare();
    AnimateUI* panel = BuildWindow(game.scene(), AnimType::Scale);
    // Set before the first step, so it is in place when the panel first runs. Nothing calls
    // OpenInStack or StackBack here, so the loop times a window that is never turned round.
    panel->startOpen = true;
    game.Step();
    for (auto _ : state) game.Step();
}
BENCHMARK(BM_PanelFrameAtRest)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
