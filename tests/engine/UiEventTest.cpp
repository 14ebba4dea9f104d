// Pointers reaching buttons the way a player's taps do: through Input, the event system and
// hit testing of the top-most raycast target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

// A 1080 x 1920 screen with an overlay canvas at scale 1; canvas point (x, y) from the
// bottom-left corner is screen pixel (x, y).
class UiEvents : public ::testing::Test {
protected:
    UiEvents() {
        Screen::SetSize(1080, 1920);
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        overlay = MakeCanvas("Overlay", 0);
    }
    Scene& scene() { return game.scene(); }
    GameObject* MakeCanvas(const std::string& name, int order) {
        GameObject* g = scene().CreateObject(name);
        auto* c = g->AddComponent<Canvas>();
        c->SetSortingOrder(order);
        return g;
    }
    // A button image at [x, x + w] x [y, y + h] that records its events.
    Button* MakeButton(GameObject* parent, const std::string& name, float x, float y, float w, float h) {
        GameObject* g = scene().CreateObject(name, parent);
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        g->AddComponent<Image>();
        auto* b = g->AddComponent<Button>();
        b->onClick.AddListener([this, name] { log.push_back(name + ".click"); });
        b->onPointerDown.AddListener([this, name] { log.push_back(name + ".down"); });
        b->onPointerUp.AddListener([this, name] { log.push_back(name + ".up"); });
        return b;
    }
    Image* Cover(GameObject* parent, float x, float y, float w, float h, bool raycast) {
        GameObject* g = scene().CreateObject("Cover", parent);
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        auto* img = g->AddComponent<Image>();
        img->SetRaycastTarget(raycast);
        return img;
    }
    void Tap(Vector2 p) {
        Input::PointerDown(0, p);
        game.Step();
        Input::PointerUp(0, p);
        game.Step();
    }
    std::vector<std::string> Take() {
        auto l = log;
        log.clear();
        return l;
    }
    HeadlessGame game{{}};
    GameObject* overlay;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(UiEvents, TapRunsDownUpAndClickInOrder) {
    MakeButton(overlay, "ok", 100, 100, 200, 80);
    game.Step();
    Tap({150, 120});
    EXPECT_EQ(Take(), (Log{"ok.down", "ok.up", "ok.click"}));
    Tap({350, 120});
    EXPECT_EQ(Take(), Log{}) << "a tap beside the button reaches nothing";
}

TEST_F(UiEvents, ADownAndUpBetweenTwoFramesIsStillATap) {
    MakeButton(overlay, "ok", 100, 100, 200, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    Input::PointerUp(0, {150, 120});
    game.Step();
    EXPECT_EQ(Take(), (Log{"ok.down", "ok.up", "ok.click"}));
}

TEST_F(UiEvents, ReleasingElsewhereIsNoClickAndHeldButtonsSeeDownAndUp) {
    Button* hold = MakeButton(overlay, "hold", 100, 100, 200, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    game.Step();
    EXPECT_TRUE(hold->isPressed());
    game.Step(10);  // held for a while
    EXPECT_EQ(Take(), Log{"hold.down"});
    Input::PointerMove(0, {600, 600});
    game.Step();
    Input::PointerUp(0, {600, 600});
    game.Step();
    EXPECT_EQ(Take(), Log{"hold.up"}) << "up goes to the button that got the down, without a click";
    EXPECT_FALSE(hold->isPressed());
}

TEST_F(UiEvents, TheTopMostTargetWinsAndBlocksWhatIsBelow) {
    MakeButton(overlay, "below", 100, 100, 400, 400);
    MakeButton(overlay, "above", 200, 200, 100, 100);  // later sibling: drawn on top
    GameObject* popup = MakeCanvas("Popup", 5);
    MakeButton(popup, "popup", 450, 450, 200, 200);
    game.Step();
    Tap({250, 250});
    EXPECT_EQ(Take(), (Log{"above.down", "above.up", "above.click"}));
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"below.down", "below.up", "below.click"}));
    Tap({470, 470});
    EXPECT_EQ(Take(), (Log{"popup.down", "popup.up", "popup.click"})) << "a canvas of higher order is on top";
}

TEST_F(UiEvents, RaycastTargetsAndInteractableDecideWhoGetsTheTap) {
    Button* b = MakeButton(overlay, "b", 100, 100, 400, 400);
    Image* glass = Cover(overlay, 100, 100, 200, 200, false);
    game.Step();
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"b.down", "b.up", "b.click"})) << "a graphic that is no raycast target lets taps through";
    glass->SetRaycastTarget(true);
    Tap({150, 150});
    EXPECT_EQ(Take(), Log{}) << "a raycast target above swallows the tap (a panel's lock overlay)";
    EXPECT_EQ(EventSystem::Raycast(scene(), {150, 150}), glass);
    Tap({400, 400});
    EXPECT_EQ(Take(), (Log{"b.down", "b.up", "b.click"}));
    b->SetInteractable(false);
    Tap({400, 400});
    EXPECT_EQ(Take(), Log{}) << "a non-interactable button gets nothing";
    EXPECT_FLOAT_EQ(b->targetGraphic()->tint().a, b->disabledColor.a);
    b->SetInteractable(true);
    b->gameObject()->SetActive(false);
    Tap({400, 400});
    EXPECT_EQ(Take(), Log{}) << "nor does an inactive one";
}

TEST_F(UiEvents, ALabelOnAButtonPassesItsTapToTheButton) {
    Button* b = MakeButton(overlay, "b", 100, 100, 300, 100);
    GameObject* label = scene().CreateObject("Label", b->gameObject());
    label->AddComponent<RectTransform>()->Stretch();
    label->AddComponent<Text>()->SetText("upgrade");
    game.Step();
    Tap({200, 150});
    EXPECT_EQ(Take(), (Log{"b.down", "b.up", "b.click"}));
}

TEST_F(UiEvents, WorldCanvasesAreHitThroughTheirCamera) {
    GameObject* camObj = scene().CreateObject("Camera");
    camObj->transform().SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetOrthographicSize(9.6f);  // 100 pixels per unit on 1920 pixels
    GameObject* world = scene().CreateObject("World");
    world->transform().SetPosition({2, 3, 0});
    world->AddComponent<Canvas>()->SetRenderMode(CanvasMode::WorldSpace);
    world->AddComponent<RectTransform>()->SetSizeDelta({4, 2});
    MakeButton(world, "tapper", 0, 0, 1, 1);  // world x 0..1, y 2..3: pixels 540..640, 1160..1260
    game.Step();
    Tap({590, 1210});
    EXPECT_EQ(Take(), (Log{"tapper.down", "tapper.up", "tapper.click"}));
    MakeButton(overlay, "cover", 500, 1100, 300, 300);
    game.Step();
    Tap({590, 1210});
    EXPECT_EQ(Take(), (Log{"cover.down", "cover.up", "cover.click"})) << "overlay canvases lie above the world";
}

TEST_F(UiEvents, DestroyingAPressedButtonIsHarmless) {
    Button* b = MakeButton(overlay, "gone", 100, 100, 200, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    game.Step();
    scene().Destroy(b->gameObject());
    game.Step();
    Input::PointerUp(0, {150, 120});
    game.Step();
    EXPECT_EQ(Take(), Log{"gone.down"});
}

}  // namespace
}  // namespace km
