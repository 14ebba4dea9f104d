// The page dots and the desktop hand cursor.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/BattleCameras.h"
#include "presentation/DotSelector.h"
#include "presentation/PointerManager.h"

namespace km {
namespace {

// The screen size is global and the tests give the mouse in pixels, so it is fixed here at 540 x
// 960 to make those positions mean the same bands on every run.
class DotsAndCursor : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetSize(540, 960); }
    Scene& scene() { return game.scene(); }
    HeadlessGame game{HeadlessGame::Options{}};
};

TEST_F(DotsAndCursor, DotsAreRemadeOnDisplayAndOneIsSelectedAtATime) {
    GameObject* canvas = scene().CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* row = scene().CreateObject("Dots", canvas);
    row->AddComponent<RectTransform>();
    auto* dots = row->AddComponent<DotSelector>();
    dots->normalDot = "ui/dot";
    dots->selectedDot = "ui/dot_on";

    // Lists the dots in child order, which is their order in the row. Dots on their way out are
    // skipped, since a destroyed child can stay among its parent's children until the frame ends
    // and would otherwise be counted beside the new ones.
    auto sprites = [&] {
        std::vector<std::string> out;
        for (GameObject* child : row->children())
            if (!child->IsDestroying()) out.push_back(child->GetComponent<Image>()->sprite());
        return out;
    };
    dots->Display(3);
    dots->Select(1);
    EXPECT_EQ(sprites(), (std::vector<std::string>{"ui/dot", "ui/dot_on", "ui/dot"}));
    dots->Select(2);
    EXPECT_EQ(sprites(), (std::vector<std::string>{"ui/dot", "ui/dot", "ui/dot_on"}))
        << "the old one shows normal again";
    // Three dots take the indices 0 to 2. An index past them clears the old selection and sets no
    // new one, so a caller can use it to select none.
    dots->Select(7);
    EXPECT_EQ(sprites(), (std::vector<std::string>{"ui/dot", "ui/dot", "ui/dot"}))
        << "outside the dots: none selected";

    // The Step lets the old dots really leave the row, because the loop below walks the raw
    // children without the filter for dying ones.
    dots->Display(2);  // a new page count: the old dots go, all unselected
    game.Step();
    EXPECT_EQ(sprites(), (std::vector<std::string>{"ui/dot", "ui/dot"}));
    for (GameObject* child : row->children()) EXPECT_EQ(child->name(), "dot");
}

// The hand follows the mouse through the camera whose band it is over, presses while the
// button is held, and T hides and shows it. The cameras are found by their handlers.
TEST_F(DotsAndCursor, TheHandFollowsTheMouseThroughTheBandItIsOver) {
    GameObject* battle = scene().CreateObject("BattleCamera");
    auto* battleCam = battle->AddComponent<Camera>();
    battle->AddComponent<MainCameraHandler>();
    GameObject* armory = scene().CreateObject("ArmoryCamera");
    auto* armoryCam = armory->AddComponent<Camera>();
    armory->AddComponent<ArmoryCamera>();
    // Moves this camera away from the battle camera. Both checks use the same mouse x of 270, so
    // the two views have to map it to different world points for the test to tell which camera was
    // used.
    armory->transform().SetPosition({-20, 0, -8});

    GameObject* cursor = scene().CreateObject("HandCursor");
    GameObject* hand = scene().CreateObject("Hand", cursor);
    auto* sprite = hand->AddComponent<SpriteRenderer>();
    auto* pointer = cursor->AddComponent<PointerManager>();
    pointer->handRender = Ref<SpriteRenderer>(sprite);
    pointer->handPointer = "workshop/tap_hint";
    pointer->handClick = "workshop/tap_hint_pressed";
    game.Step(2);

    // Low on the screen: the workshop column's camera.
    Input::MouseMove({270, 100});
    game.Step();
    Vector3 inColumn = hand->transform().position();
    // Uses the pointer's own depth as the z value, so the expected point is worked out on the same
    // plane as the hand's.
    Vector3 expected = armoryCam->ScreenToWorldPoint({270, 100, pointer->depth});
    EXPECT_NEAR(inColumn.x, expected.x, 1e-3f);
    EXPECT_NEAR(inColumn.y, expected.y, 1e-3f);
    EXPECT_EQ(sprite->sprite(), "workshop/tap_hint");

    // High on the screen: the battle camera; pressing shows the pressing hand.
    Input::MouseMove({270, 800});
    // The button stays down through the Step so that the pressing sprite is seen, and is let go
    // before the key checks, so that the hand shown again at the end has its normal sprite.
    Input::MouseButton(0, true);
    game.Step();
    expected = battleCam->ScreenToWorldPoint({270, 800, pointer->depth});
    EXPECT_NEAR(hand->transform().position().x, expected.x, 1e-3f);
    EXPECT_NEAR(hand->transform().position().y, expected.y, 1e-3f);
    EXPECT_EQ(sprite->sprite(), "workshop/tap_hint_pressed");
    Input::MouseButton(0, false);

    // Each press is followed by a frame and a release; without the release the second press would
    // not be a new one. T switches off the renderer and leaves the object running, so the pointer
    // component can still hear the next press and show the hand again.
    Input::KeyEvent(Key::T, true);
    game.Step();
    Input::KeyEvent(Key::T, false);
    EXPECT_FALSE(sprite->enabled());
    Input::KeyEvent(Key::T, true);
    game.Step();
    Input::KeyEvent(Key::T, false);
    EXPECT_TRUE(sprite->enabled());
    EXPECT_EQ(sprite->sprite(), "workshop/tap_hint");
}

}  // namespace
}  // namespace km
