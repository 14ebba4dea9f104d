/*
 * Polls for the toggle key in Update and, while shown, rewrites one label whenever the refresh
 * deadline has passed. The object tree is built on the first showing; hiding only deactivates it,
 * so a later showing reuses it. SetShown and Refresh both resolve their references before use, so
 * a missing panel is built again and a missing label is skipped.
 */
#include "engine/ui/FrameStatsOverlay.h"

#include <cstdio>
#include <string>

#include "engine/FrameStats.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(FrameStatsOverlay);

namespace {
constexpr int kAboveEverything = 30000;
constexpr double kRefreshSeconds = 0.25;
}  // namespace

void FrameStatsOverlay::Update() {
    // The toggle comes before the deadline test: SetShown zeroes nextRefresh_, so a panel opened
    // by this key press gets its text in the same Update.
    if (Input::GetKeyDown(Key::F3)) SetShown(!shown_);
    if (!shown_ || Time::realtimeSinceStartup() < nextRefresh_) return;
    nextRefresh_ = Time::realtimeSinceStartup() + kRefreshSeconds;
    Refresh();
}

void FrameStatsOverlay::SetShown(bool on) {
    shown_ = on;
    if (on && !root_.Get()) Build();
    if (GameObject* root = root_.Get()) root->SetActive(on);
    nextRefresh_ = 0;
}

void FrameStatsOverlay::Build() {
    Scene& scene = gameObject()->scene();
    GameObject* root = scene.CreateObject("FrameStats", gameObject());
    auto* canvas = root->AddComponent<Canvas>();
    canvas->SetReferenceResolution({540, 960});
    canvas->SetSortingOrder(kAboveEverything);

    GameObject* back = scene.CreateObject("Back", root);
    auto* backRect = back->AddComponent<RectTransform>();
    backRect->SetAnchors({0, 1}, {0, 1});
    backRect->SetPivot({0, 1});
    // Measured from the parent's top-left corner: 300 wide (304 - 4), 120 high (-4 + 124), 4 units
    // in from both edges.
    backRect->SetOffsets({4, -124}, {304, -4});
    auto* backImage = back->AddComponent<Image>();
    backImage->SetColor({0, 0, 0, 0.6f});
    // Graphics catch pointers by default, and on the top-most canvas this one would block the UI
    // beneath it.
    backImage->SetRaycastTarget(false);

    GameObject* label = scene.CreateObject("Label", back);
    label->AddComponent<RectTransform>()->Stretch(8, 6, 8, 6);
    auto* text = label->AddComponent<Text>();
    text->SetFont("DejaVuSans");
    text->SetFontSize(15);
    text->SetAlignment(TextAlign::TopLeft);
    text->SetColor({1, 1, 1, 1});
    text->SetRaycastTarget(false);
    text->SetRichText(false);
    root_ = Ref<GameObject>(root);
    label_ = Ref<Text>(text);
}

void FrameStatsOverlay::Refresh() {
    Text* text = label_.Get();
    if (!text) return;
    // Each reading spans a second but is taken every quarter, so successive readings overlap.
    FrameStats::Window w = FrameStats::Get().Recent(1.0);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "%.0f fps  %d frames\nframe %.2f ms median, %.2f worst\nupdate %.0f%%  fixed "
                  "%.0f%%\nlayout %.0f%%  "
                  "render %.0f%%",
                  w.fps, w.frames, w.medianMs, w.worstMs, w.share[0] * 100, w.share[1] * 100,
                  w.share[2] * 100, w.share[3] * 100);
    text->SetText(buffer);
}
}  // namespace km
