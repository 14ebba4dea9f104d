// Clips driving UI elements: colours, a window's alpha, image fill, the layout rectangle and
// rotation, on a real canvas laid out and hit-tested by the frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Easing.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

using nlohmann::json;

// A window (600 x 400, centred, with a CanvasGroup) holding a bar image 400 x 40 at (0, 100)
// and a label 400 x 60 at (0, -100), on a 1080 x 1920 overlay canvas shown at half size.
struct Window {
    GameObject* root;
    CanvasGroup* group;
    RectTransform* barRect;
    Image* bar;
    Text* label;
};

class UiAnimationTest : public ::testing::Test {
protected:
    // The content library and the controller cache are shared beyond one test, while the document
    // counter starts again at 0 in each, so ids such as ui/clip1/controller recur. Clearing the
    // cache keeps a controller loaded by an earlier test from answering for the new one. The
    // screen is sized before the canvas is created.
    void SetUp() override {
        Screen::SetSize(540, 960);
        ContentLibrary::Set(library);
        AnimatorController::ClearCache();
        canvasObject = game.scene().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
    }
    // Runs before the fixture's members are destroyed, so the global library pointer is already
    // reset when library and game go away.
    void TearDown() override {
        ContentLibrary::Set(nullptr);
        AnimatorController::ClearCache();
    }

    static HeadlessGame::Options Frames() {
        HeadlessGame::Options o;
        // Every step lasts 0.05 s, and the tests below count on it: 4 steps are 0.2 s of a 0.5 s
        // fade, and 6 steps outlast a 0.2 s turn.
        o.frameDelta = 0.05;
        return o;
    }

    // The bar starts with offsetMin (-200, 80) and offsetMax (200, 120), which are half its size
    // either side of (0, 100). The layout curves below start from these same numbers, so changing
    // the placement here also means changing their first keys.
    Window MakeWindow() {
        Scene& s = game.scene();
        Window w;
        w.root = s.CreateObject("Window", canvasObject);
        w.root->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {600, 400});
        w.group = w.root->AddComponent<CanvasGroup>();
        GameObject* bar = s.CreateObject("Bar", w.root);
        w.barRect = bar->AddComponent<RectTransform>();
        w.barRect->Place({0.5f, 0.5f}, {0, 100}, {400, 40});
        w.bar = bar->AddComponent<Image>();
        w.bar->SetType(ImageType::Filled);
        GameObject* label = s.CreateObject("Label", w.root);
        label->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, -100}, {400, 60});
        w.label = label->AddComponent<Text>();
        w.label->SetText("Hello");
        return w;
    }

    // Plays a one-state controller whose clip holds `curves` on the window's root.
    Animator* Play(Window& w, json curves, float length = 1) {
        // A new id for each call, because the table test plays many clips within a single test and
        // each needs a clip and controller of its own.
        std::string id = "ui/clip" + std::to_string(++documents);
        library->AddDocument(id, {{"length", length}, {"curves", std::move(curves)}});
        library->AddDocument(id + "/controller",
                             {{"states", {{{"name", "Only"}, {"clip", id}, {"loop", false}}}}});
        // The animator sits on the window's root, so a curve without a path drives the root
        // itself, and the path "Bar" or "Label" names a child.
        auto* a = w.root->AddComponent<Animator>();
        a->SetController(id + "/controller");
        // An EXPECT, since the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_NE(a->controller(), nullptr) << id;
        return a;
    }

    // Canvas points are measured from the centre and shown at half size on the 540 x 960 screen,
    // so (150, 100) lands on pixel (270 + 75, 480 + 50) = (345, 530).
    Vector2 ToScreen(Vector2 canvasPoint) const {
        return canvas->CanvasToScreen(nullptr).Apply(canvasPoint);
    }
    // The graphic a pointer at a canvas point hits, or nullptr.
    Graphic* HitAt(Vector2 canvasPoint) const {
        // The record is read only when the raycast reports a hit; otherwise the result is nullptr
        // whatever it holds.
        Canvas::Placed hit{};
        return canvas->Raycast(nullptr, ToScreen(canvasPoint), hit) ? hit.graphic : nullptr;
    }

    std::shared_ptr<ContentLibrary> library = std::make_shared<ContentLibrary>();
    // Declared after library and so destroyed before it: the scene's objects go first, and the
    // fixture's hold on the content ends later.
    HeadlessGame game{Frames()};
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    int documents = 0;
};

// Both overloads flatten a value into plain floats, so that one table and one comparison loop can
// check colours, vectors and single numbers alike.
std::vector<float> Floats(Color c) {
    return {c.r, c.g, c.b, c.a};
}
std::vector<float> Floats(Vector2 v) {
    return {v.x, v.y};
}

// One row: the curve to play, how to read the driven value back from a window, and what must be
// read at 0.5 s, in the same element order.
struct UiCase {
    const char* name;
    json curve;  // halfway through its 1 s, linear
    std::function<std::vector<float>(const Window&)> read;
    std::vector<float> atHalf;
};

TEST_F(UiAnimationTest, ClipsDriveEveryUiProperty) {
    // Builds a reader from a RectTransform getter. The inner lambda copies the member pointer, so
    // the reader stays valid after this call has returned.
    auto rect = [](Vector2 (RectTransform::*get)() const) {
        return [get](const Window& w) { return Floats((w.barRect->*get)()); };
    };
    // Each expectation is the midpoint of its two keys: the first colour runs from (1, 1, 1, 1) to
    // (0, 0.5, 1, 0) and reads (0.5, 0.75, 1, 0.5). Keys with three channels give an alpha of 1. A
    // curve on one element must leave the others alone, so animating only anchoredPosition.y from
    // 100 to 300 reads (0, 200).
    const UiCase cases[] = {
        {"an image's colour as a graphic",
         {{"path", "Bar"},
          {"property", "Graphic.color"},
          {"keys", {{0, {1, 1, 1, 1}}, {1, {0, 0.5, 1, 0}}}}},
         [](const Window& w) { return Floats(w.bar->color()); },
         {0.5f, 0.75f, 1, 0.5f}},
        {"a label's colour as a graphic",
         {{"path", "Label"},
          {"property", "Graphic.color"},
          {"keys", {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}}},
         [](const Window& w) { return Floats(w.label->color()); },
         {1, 1, 1, 0.5f}},
        {"an image's colour",
         {{"path", "Bar"}, {"property", "Image.color"}, {"keys", {{0, {1, 0, 0}}, {1, {0, 0, 1}}}}},
         [](const Window& w) { return Floats(w.bar->color()); },
         {0.5f, 0, 0.5f, 1}},
        {"a label's colour",
         {{"path", "Label"},
          {"property", "Text.color"},
          {"keys", {{0, {0, 0, 0, 1}}, {1, {1, 1, 1, 1}}}}},
         [](const Window& w) { return Floats(w.label->color()); },
         {0.5f, 0.5f, 0.5f, 1}},
        {"an image's alpha alone keeps its hue",
         {{"path", "Bar"}, {"property", "Image.color.a"}, {"keys", {{0, 1}, {1, 0}}}},
         [](const Window& w) { return Floats(w.bar->color()); },
         {0.2f, 0.4f, 0.6f, 0.5f}},
        {"an image's fill",
         {{"path", "Bar"}, {"property", "Image.fillAmount"}, {"keys", {{0, 0}, {1, 1}}}},
         [](const Window& w) { return std::vector<float>{w.bar->fillAmount()}; },
         {0.5f}},
        {"an image's fill by property path",
         {{"property", "Bar:Image.fillAmount"}, {"keys", {{0, 1}, {1, 0}}}},
         [](const Window& w) { return std::vector<float>{w.bar->fillAmount()}; },
         {0.5f}},
        {"the window's alpha",
         {{"property", "CanvasGroup.alpha"}, {"keys", {{0, 1}, {1, 0}}}},
         [](const Window& w) { return std::vector<float>{w.group->alpha()}; },
         {0.5f}},
        {"offsetMin",
         {{"path", "Bar"},
          {"property", "RectTransform.offsetMin"},
          {"keys", {{0, {-200, 80}}, {1, {-100, 60}}}}},
         rect(&RectTransform::offsetMin),
         {-150, 70}},
        {"offsetMax",
         {{"path", "Bar"},
          {"property", "RectTransform.offsetMax"},
          {"keys", {{0, {200, 120}}, {1, {300, 160}}}}},
         rect(&RectTransform::offsetMax),
         {250, 140}},
        {"anchoredPosition",
         {{"path", "Bar"},
          {"property", "RectTransform.anchoredPosition"},
          {"keys", {{0, {0, 100}}, {1, {100, -100}}}}},
         rect(&RectTransform::anchoredPosition),
         {50, 0}},
        {"one element of anchoredPosition",
         {{"path", "Bar"},
          {"property", "RectTransform.anchoredPosition.y"},
          {"keys", {{0, 100}, {1, 300}}}},
         rect(&RectTransform::anchoredPosition),
         {0, 200}},
        {"sizeDelta",
         {{"path", "Bar"},
          {"property", "RectTransform.sizeDelta"},
          {"keys", {{0, {400, 40}}, {1, {200, 80}}}}},
         rect(&RectTransform::sizeDelta),
         {300, 60}},
        {"anchorMin",
         {{"path", "Bar"},
          {"property", "RectTransform.anchorMin"},
          {"keys", {{0, {0.5, 0.5}}, {1, {0, 0}}}}},
         rect(&RectTransform::anchorMin),
         {0.25f, 0.25f}},
        {"anchorMax",
         {{"path", "Bar"},
          {"property", "RectTransform.anchorMax"},
          {"keys", {{0, {0.5, 0.5}}, {1, {1, 1}}}}},
         rect(&RectTransform::anchorMax),
         {0.75f, 0.75f}},
        {"rotation about the view axis",
         {{"path", "Bar"}, {"property", "rotation"}, {"keys", {{0, 0}, {1, 90}}}},
         [](const Window& w) {
             // The curve is one number in degrees, read back as the z Euler angle: halfway from 0
             // to 90 is 45.
             return std::vector<float>{w.barRect->transform().localRotation().EulerAngles().z};
         },
         {45}},
    };
    for (const UiCase& c : cases) {
        // A fresh window for each row, so that no row starts from values another one animated.
        Window w = MakeWindow();
        // Set before the clip plays. The row that animates only alpha expects exactly this red,
        // green and blue to survive beside its 0.5.
        w.bar->SetColor({0.2f, 0.4f, 0.6f, 1});
        Animator* a = Play(w, json::array({c.curve}));
        // Advances the animator directly, without a frame, so the clip stands at exactly half of
        // its 1 s and not at a multiple of the frame step.
        a->Advance(0.5f);
        std::vector<float> got = c.read(w);
        // Stops the test on a length mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(got.size(), c.atHalf.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.atHalf[i], 1e-4f) << c.name << " [" << i << "]";
        // No frame is stepped in this loop, so the window is destroyed at once and does not linger
        // into the next row.
        game.scene().DestroyImmediate(w.root);
    }
}

TEST_F(UiAnimationTest, AFadingWindowDimsEveryGraphicInItAsTheFrameRuns) {
    Window w = MakeWindow();
    Animator* a = Play(w, json::parse(R"([
      { "property": "CanvasGroup.alpha", "interpolation": "easeIn", "keys": [[0, 1], [0.5, 0]] } ])"),
                       0.5f);
    // Windows run on real time: a paused battle does not hold a fade.
    a->SetUpdateMode(Animator::UpdateMode::UnscaledTime);
    // At this scale four frames are only 0.002 s of scaled time but 0.2 s of real time, so a fade
    // that followed the scaled clock would miss the lower bound checked below.
    Time::SetTimeScale(0.01f);
    game.Step(4);
    // The scale is global, so it is restored before the first ASSERT can leave the test.
    Time::SetTimeScale(1);

    // Normalised time runs from 0 to 1 over the 0.5 s clip. The bounds leave room around the
    // nominal 0.2 s, and the expected alpha is worked out from the time actually reached.
    const float seconds = a->GetCurrentStateInfo().normalizedTime * 0.5f;
    ASSERT_GT(seconds, 0.1f);
    ASSERT_LT(seconds, 0.4f);
    // The keys fall from 1 to 0, so alpha is one minus the eased progress.
    const float expected = 1 - Easings::Apply(Easing::EaseIn, seconds / 0.5f);
    EXPECT_NEAR(w.group->alpha(), expected, 1e-5f);

    std::vector<Canvas::Placed> placed;
    canvas->Collect(nullptr, placed);
    ASSERT_EQ(placed.size(), 2u) << "the bar and the label";
    for (const auto& p : placed) {
        EXPECT_NEAR(p.alpha, expected, 1e-5f);
        // The group's alpha multiplies the graphic's own when it is drawn; it does not replace it.
        EXPECT_NEAR(p.graphic->drawnColor(p.alpha).a, expected * p.graphic->color().a, 1e-5f);
    }

    // Ten more frames add 0.5 s to the part already played, which is past the end of a clip that
    // does not loop.
    game.Step(10);
    EXPECT_EQ(w.group->alpha(), 0.0f) << "the fade holds its last key";
    placed.clear();
    canvas->Collect(nullptr, placed);
    for (const auto& p : placed) EXPECT_EQ(p.alpha, 0.0f);
}

TEST_F(UiAnimationTest, ARotatedElementIsHitWhereItIsDrawnTurned) {
    Window w = MakeWindow();
    // Inside the flat bar (x -200..200, y 80..120) but outside it turned upright about its
    // pivot at (0, 100), and the other way round.
    const Vector2 alongTheBar{150, 100}, aboveTheBar{0, 250};
    game.Step();
    EXPECT_EQ(HitAt(alongTheBar), w.bar);
    // The window's root has no graphic of its own, so away from the bar and the label there is
    // nothing to hit.
    EXPECT_EQ(HitAt(aboveTheBar), nullptr);

    // A backOut ease overshoots its target before settling, so the angle is checked only after 0.3
    // s, when the 0.2 s clip is over.
    Play(w, json::parse(R"([ { "path": "Bar", "property": "rotation", "interpolation": "backOut",
                               "keys": [[0, 0], [0.2, 90]] } ])"),
         0.2f);
    game.Step(6);
    EXPECT_NEAR(w.barRect->transform().localRotation().EulerAngles().z, 90, 1e-3f);
    // Upright, the bar covers x -20..20 and y -100..300. That leaves out (150, 100) and takes in
    // (0, 250), the reverse of the flat bar.
    EXPECT_EQ(HitAt(alongTheBar), nullptr);
    EXPECT_EQ(HitAt(aboveTheBar), w.bar);
}

}  // namespace
}  // namespace km
