// The screen classes and the two cameras' bands at the shapes the game runs on.
#include <gtest/gtest.h>

#include <string>

#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "presentation/BattleCameras.h"
#include "presentation/ChangeScaleByAspect.h"
#include "presentation/ScreenShape.h"

namespace km {
namespace {

struct ShapeCase {
    const char* name;
    // Width divided by height, so a taller screen has a smaller value: 540 / 960 is 0.5625.
    float aspect;
    ScreenClass expected;
};

class ScreenClassTest : public ::testing::TestWithParam<ShapeCase> {};

// A screen becomes Tablet only above 0.7 and Tall only below 0.51; the bounds themselves stay
// Default. The cases sit 0.001 to either side so a changed comparison shows up.
TEST_P(ScreenClassTest, ClassifiesWithBothBoundsInTheDefaultClass) {
    EXPECT_EQ(ClassifyScreen(GetParam().aspect), GetParam().expected)
        << "aspect " << GetParam().aspect;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScreenClassTest,
    ::testing::Values(ShapeCase{"Phone", 0.5625f, ScreenClass::Default},
                      ShapeCase{"ExactlyTabletBound", 0.7f, ScreenClass::Default},
                      ShapeCase{"JustAboveTabletBound", 0.701f, ScreenClass::Tablet},
                      ShapeCase{"Tablet", 0.75f, ScreenClass::Tablet},
                      ShapeCase{"ExactlyTallBound", 0.51f, ScreenClass::Default},
                      ShapeCase{"JustBelowTallBound", 0.509f, ScreenClass::Tall},
                      ShapeCase{"Tall", 540.0f / 1170.0f, ScreenClass::Tall}),
    [](const auto& info) { return std::string(info.param.name); });

class ScreenAdaptation : public ::testing::Test {
protected:
    HeadlessGame game{HeadlessGame::Options{}};
    Scene& scene() { return game.scene(); }
    // The screen size is global and outlives the fixture, so it is put back for whatever test runs
    // next.
    void TearDown() override { Screen::SetSize(540, 960); }
};

TEST_F(ScreenAdaptation, ScaleFollowsTheScreenClassLiveAndZeroSwitchesItOff) {
    auto* on = scene().CreateObject("On")->AddComponent<ChangeScaleByAspect>();
    on->defaultScale = 1;
    // Used for the tall class: 540 x 1170 expects 0.8 below.
    on->xScale = 0.8f;
    on->tabletScale = 1.25f;
    auto* off = scene().CreateObject("Off")->AddComponent<ChangeScaleByAspect>();
    // A zero default must switch the component off altogether, even on a tablet where tabletScale
    // is set. The scale of 2 matches none of its settings, so a write would be noticed.
    off->defaultScale = 0;
    off->tabletScale = 3;
    off->transform().SetLocalScale({2, 2, 2});

    struct {
        int w, h;
        // The last row repeats the first size, so the scale has to return to 1 and not merely
        // change once.
        float scale;
    } sizes[] = {{540, 960, 1}, {540, 1170, 0.8f}, {720, 960, 1.25f}, {540, 960, 1}};
    for (auto s : sizes) {
        Screen::SetSize(s.w, s.h);
        game.Step();
        EXPECT_FLOAT_EQ(on->transform().localScale().x, s.scale) << s.w << "x" << s.h;
        EXPECT_FLOAT_EQ(off->transform().localScale().x, 2) << s.w << "x" << s.h;
    }
}

// Both cameras show the same width; the battle band is the square at the top of an ordinary
// phone and the armory camera gets the rest.
TEST_F(ScreenAdaptation, BandsSplitTheScreenAndShowTheSameWorldWidth) {
    GameObject* battle = scene().CreateObject("BattleCamera");
    auto* battleCam = battle->AddComponent<Camera>();
    auto* handler = battle->AddComponent<MainCameraHandler>();
    // Both cameras get the same xAspect so that their bands meet at one height.
    handler->xAspect = 0.8f;
    GameObject* armory = scene().CreateObject("ArmoryCamera");
    auto* armoryCam = armory->AddComponent<Camera>();
    armory->AddComponent<ArmoryCamera>()->xAspect = 0.8f;

    struct Case {
        int w, h;
        // On default and tablet shapes the band is as high as the screen is wide. On tall ones it
        // is the width divided by xAspect: 1080 / 0.8 = 1350 and 540 / 0.8 = 675.
        float bandPixels;  // battle band height
        float cameraY;
    } cases[] = {{1080, 1920, 1080, 1},
                 {1080, 2340, 1350, 1.66f},
                 {720, 960, 720, 1},
                 {540, 1170, 675, 1.66f}};
    for (const Case& c : cases) {
        Screen::SetSize(c.w, c.h);
        game.Step();
        std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Pixel rectangles count up from the bottom. At 1080 x 1920 the battle band runs from 840
        // to 1920 and the armory band from 0 to 840.
        Rect top = battleCam->pixelRect(), rest = armoryCam->pixelRect();
        EXPECT_NEAR(top.height, c.bandPixels, 0.5f) << at;
        EXPECT_NEAR(top.y + top.height, static_cast<float>(c.h), 0.5f) << at;
        EXPECT_NEAR(rest.y, 0, 0.5f) << at;
        EXPECT_NEAR(rest.height, static_cast<float>(c.h) - c.bandPixels, 0.5f) << at;
        // Same world width: pixels per unit equal, 14.4 units across the screen.
        EXPECT_NEAR(battleCam->pixelsPerUnit(), armoryCam->pixelsPerUnit(), 1e-3f) << at;
        EXPECT_NEAR(static_cast<float>(c.w) / battleCam->pixelsPerUnit(), 14.4f, 1e-3f) << at;
        EXPECT_FLOAT_EQ(battle->transform().position().y, c.cameraY) << at;
    }
}

// The slide covers 14.4 units in three seconds. The checks fall at 1.5 s, where the bounds lie
// evenly around the halfway point of 7.2, at 2.95 s, just before the end, and at 3.15 s, when x
// must be exactly 0 again.
TEST_F(ScreenAdaptation, AnimateSlidesOneWidthAndJumpsBackAfterThreeSeconds) {
    scene().CreateObject("Services")->AddComponent<Utils>();
    GameObject* battle = scene().CreateObject("BattleCamera");
    battle->AddComponent<Camera>();
    auto* handler = battle->AddComponent<MainCameraHandler>();
    game.Step();
    // Stops here if the handler has not registered itself as the instance after its first frame.
    ASSERT_EQ(MainCameraHandler::Instance(), handler);
    handler->Animate();
    game.RunFor(1.5);
    float mid = battle->transform().position().x;
    EXPECT_GT(mid, 4.0f);
    EXPECT_LT(mid, 10.4f);
    game.RunFor(1.45);
    EXPECT_GT(battle->transform().position().x, 13.0f);
    game.RunFor(0.2);
    EXPECT_FLOAT_EQ(battle->transform().position().x, 0);
}

}  // namespace
}  // namespace km
