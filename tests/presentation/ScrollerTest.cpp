// The workshop column's camera: dragged through the input layer, carried on by momentum,
// pulled back past its ends, and steered by ScrollTo.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "presentation/BattleCameras.h"
#include "presentation/Scroller.h"

namespace km {
namespace {

// A column of three workshops without building them.
class ThreeStageScroller : public Scroller {
protected:
    int ItemCount() const override { return 3; }
};

class ScrollerTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        Screen::SetSize(GetParam().first, GetParam().second);
        GameObject* g = game.scene().CreateObject("ArmoryCamera");
        cam = g->AddComponent<Camera>();
        g->AddComponent<ArmoryCamera>();
        scroller = g->AddComponent<ThreeStageScroller>();
        scroller->scrollCamera = Ref<Camera>(cam);
        game.Step(2);
    }
    void TearDown() override { Screen::SetSize(540, 960); }

    // A point in the lower part of the armory band.
    Vector2 Inside() const {
        return {cam->pixelRect().width * 0.5f, cam->pixelRect().height * 0.3f};
    }
    // Drags the finger up (positive) or down by `pixelsPerFrame` for `frames` frames.
    void Drag(float pixelsPerFrame, int frames) {
        Vector2 p = Inside();
        Input::PointerDown(1, p);
        game.Step();
        for (int i = 0; i < frames; ++i) {
            p.y += pixelsPerFrame;
            Input::PointerMove(1, p);
            game.Step();
        }
        Input::PointerUp(1, p);
        game.Step();
    }

    HeadlessGame game{HeadlessGame::Options{}};
    Camera* cam = nullptr;
    Scroller* scroller = nullptr;
};

TEST_P(ScrollerTest, StaysAtTheTopUntilThePlayerFirstScrolls) {
    EXPECT_FLOAT_EQ(scroller->height, scroller->MaxHeight());
    scroller->ScrollToStage(2);
    game.RunFor(3);
    EXPECT_FLOAT_EQ(scroller->height, scroller->MaxHeight());
    EXPECT_FLOAT_EQ(cam->transform().position().y, scroller->MaxHeight());
    EXPECT_FLOAT_EQ(cam->transform().position().x, -20);
}

TEST_P(ScrollerTest, ScrollToArrivesWithoutOvershoot) {
    scroller->everTouched = true;
    float target = scroller->MaxHeight() - 5.5f;
    scroller->ScrollTo(target);
    float previous = scroller->height;
    for (int i = 0; i < 60 * 5; ++i) {
        game.Step();
        ASSERT_LE(scroller->height, previous + 1e-5f) << "frame " << i;
        ASSERT_GE(scroller->height, target - 1e-3f) << "frame " << i;
        previous = scroller->height;
    }
    EXPECT_NEAR(scroller->height, target, 0.02f);
}

TEST_P(ScrollerTest, AFingerDragMovesTheColumnWithItAndMomentumCarriesOn) {
    float start = scroller->height;
    Drag(8, 20);  // finger up: the column follows it, the camera goes down
    float released = scroller->height;
    EXPECT_LT(released, start - 0.5f);
    EXPECT_LT(scroller->momentum, 0);
    game.RunFor(0.5);
    EXPECT_LT(scroller->height, released) << "momentum carries on after the release";
    game.RunFor(6);
    EXPECT_NEAR(scroller->momentum, 0, 0.05f);
    EXPECT_GE(scroller->height, scroller->MinHeight() - 0.05f);
    EXPECT_LE(scroller->height, scroller->MaxHeight() + 0.05f);
}

TEST_P(ScrollerTest, PastTheEndsItIsHeldWhileTouchedAndSpringsBackAfter) {
    // Finger down: the camera would go above the top.
    Vector2 p = Inside();
    Input::PointerDown(1, p);
    game.Step();
    for (int i = 0; i < 30; ++i) {
        p.y -= 8;
        Input::PointerMove(1, p);
        game.Step();
        ASSERT_LE(scroller->height, scroller->MaxHeight() + 1e-4f)
            << "held at the top while touched";
    }
    Input::PointerUp(1, p);
    game.Step();
    // A long flick the other way ends past the bottom, then returns inside.
    Drag(30, 40);
    game.RunFor(8);
    EXPECT_GE(scroller->height, scroller->MinHeight() - 0.05f);
    EXPECT_LE(scroller->height, scroller->MaxHeight() + 0.05f);
}

TEST_P(ScrollerTest, AGlitchingSampleIsLeftOut) {
    // The first sample jumps from rest to far over 4 screen heights per second.
    Vector2 p = Inside();
    Input::PointerDown(1, p);
    game.Step();
    p.y += static_cast<float>(Screen::height()) * 0.2f;  // 12 screen heights per second at 60 fps
    Input::PointerMove(1, p);
    game.Step();
    EXPECT_FLOAT_EQ(scroller->momentum, 0);
    EXPECT_TRUE(scroller->everTouched);
    Input::PointerUp(1, p);
    game.Step();
}

TEST_P(ScrollerTest, TouchesThatBeganOutsideTheBandDoNotScroll) {
    float start = scroller->height;
    Vector2 p{10, cam->pixelRect().height + 40};  // in the battle band above
    Input::PointerDown(2, p);
    game.Step();
    for (int i = 0; i < 10; ++i) {
        p.y -= 10;
        Input::PointerMove(2, p);
        game.Step();
    }
    Input::PointerUp(2, p);
    game.Step();
    EXPECT_FLOAT_EQ(scroller->height, start);
    EXPECT_FALSE(scroller->everTouched);
}

TEST_P(ScrollerTest, TheWheelGlidesHalfAWorkshopANotchAndStopsAtTheEnds) {
    Input::MouseMove(Inside());
    game.Step();
    float top = scroller->height;
    Input::MouseWheel({0, -1});  // towards the player: further down the column
    game.RunFor(4);
    EXPECT_NEAR(scroller->height, top - 2.75f, 0.02f);
    Input::MouseWheel({0, 3});  // three notches up, past the top
    game.RunFor(4);
    EXPECT_NEAR(scroller->height, scroller->MaxHeight(), 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScrollerTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{540, 1170},
                                           std::pair{720, 960}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace km
