// Camera bands declared in content: the battle band docked at the top and the workshop band
// filling the rest below it, both showing the same world width on every screen shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/Content.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBand.h"
#include "engine/render/SpriteRenderer.h"

namespace km {
namespace {

using nlohmann::json;

// A shape gives a band's height either as an aspect, its width over its height, or as a share of
// the screen's height. The battle band has one for each class of screen, while the workshop band
// has none and takes what is left. Both have the same worldWidth, so bands of different heights
// need different orthographic sizes.
json BandsTemplate() {
    return {{"name", "Cameras"},
            {"children",
             {{{"name", "Battle"},
               {"components",
                {{{"type", "Camera"}, {"depth", 0}},
                 {{"type", "CameraBand"},
                  {"worldWidth", 14.4},
                  {"dock", "Top"},
                  {"normal", {{"aspect", 1}}},
                  {"tall", {{"aspect", 0.9}}},
                  {"tablet", {{"share", 0.5}}}}}}},
              {{"name", "Workshops"},
               {"components",
                {{{"type", "Camera"}, {"depth", 1}},
                 {{"type", "CameraBand"}, {"worldWidth", 14.4}, {"dock", "Fill"}}}}}}}};
}

class CameraBands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.AddTemplate("cameras", BandsTemplate(), errors))
            << ::testing::PrintToString(errors);
        Screen::SetSize(540, 960);
        root = lib.Instantiate(game.scene(), "cameras", {}, {}, nullptr);
        ASSERT_NE(root, nullptr);
        battle = root->transform().Find("Battle")->gameObject()->GetComponent<Camera>();
        workshops = root->transform().Find("Workshops")->gameObject()->GetComponent<Camera>();
    }
    // The screen size is global, so a test that changed it must not leave it to the next one.
    void TearDown() override { Screen::SetSize(540, 960); }
    static float WorldWidthShown(const Camera* c) {
        return c->ViewportToWorldPoint({1, 0.5f, 0}).x - c->ViewportToWorldPoint({0, 0.5f, 0}).x;
    }

    HeadlessGame game{{}};
    ContentLibrary lib;
    std::vector<std::string> errors;
    GameObject* root = nullptr;
    Camera* battle = nullptr;
    Camera* workshops = nullptr;
};

struct ScreenCase {
    const char* name;
    int width, height;
    float battlePixels;  // the battle band's height in pixels
    // Half the world height each camera shows: 14.4 * band pixels / screen width / 2. At 540 x 960
    // that is 14.4 * 540 / 540 / 2 = 7.2 for the battle and 14.4 * 420 / 540 / 2 = 5.6 for the
    // workshops.
    float battleOrtho, workshopOrtho;
};

class CameraBandsOnScreens : public CameraBands,
                             public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CameraBandsOnScreens, SplitTheScreenAndShowTheSameWorldWidth) {
    const ScreenCase& c = GetParam();
    Screen::SetSize(c.width, c.height);
    game.Step(1);
    const float h = static_cast<float>(c.height);
    // Camera rects are fractions of the screen with y counted from the bottom, hence the factor h
    // to get pixels.
    Rect top = battle->rect(), rest = workshops->rect();
    EXPECT_NEAR(top.height * h, c.battlePixels, 0.01f);
    EXPECT_NEAR(top.y + top.height, 1, 1e-6f) << "docked at the top";
    EXPECT_FLOAT_EQ(top.width, 1);
    EXPECT_NEAR(rest.y, 0, 1e-6f);
    EXPECT_NEAR(rest.height * h, h - c.battlePixels, 0.01f) << "the workshops fill the rest";
    EXPECT_NEAR(battle->orthographicSize(), c.battleOrtho, 1e-4f);
    EXPECT_NEAR(workshops->orthographicSize(), c.workshopOrtho, 1e-4f);
    EXPECT_NEAR(WorldWidthShown(battle), 14.4f, 1e-4f);
    EXPECT_NEAR(WorldWidthShown(workshops), 14.4f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CameraBandsOnScreens,
                         ::testing::Values(
                             // 9:16, normal: a square battle band, 540 pixels; 420 left below.
                             ScreenCase{"Phone540x960", 540, 960, 540, 7.2f, 5.6f},
                             // 0.46, tall: the band's own tall aspect 0.9 makes it 600 pixels.
                             ScreenCase{"Tall540x1170", 540, 1170, 600, 8.0f, 7.6f},
                             // 0.75, tablet: half the screen each.
                             ScreenCase{"Tablet720x960", 720, 960, 480, 4.8f, 4.8f}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             // GoogleTest makes this part of the test's name, so the names must be
                             // unique and hold just letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(CameraBands, FollowTheScreenWhenItsSizeChanges) {
    game.Step(1);
    // 540 x 960 is in the normal class, where a square band of 540 pixels takes 540 / 960 =
    // 0.5625. Coming back to this size at the end shows that nothing of the tablet layout sticks.
    EXPECT_NEAR(battle->rect().height, 0.5625f, 1e-6f);
    Screen::SetSize(720, 960);
    game.Step(1);
    EXPECT_NEAR(battle->rect().height, 0.5f, 1e-6f);
    EXPECT_NEAR(workshops->rect().height, 0.5f, 1e-6f);
    Screen::SetSize(540, 960);
    game.Step(1);
    EXPECT_NEAR(battle->rect().height, 0.5625f, 1e-6f);
}

TEST_F(CameraBands, WithoutTheTopBandTheFillTakesTheWholeScreen) {
    // An inactive band gives up its space, so the fill covers all 960 pixels and its orthographic
    // size grows to 12.8 to keep the width at 14.4.
    root->transform().Find("Battle")->gameObject()->SetActive(false);
    game.Step(1);
    EXPECT_NEAR(workshops->rect().height, 1, 1e-6f);
    EXPECT_NEAR(workshops->orthographicSize(), 14.4f * 960 / 540 / 2, 1e-4f);
}

TEST_F(CameraBands, DrawTheirStripsOfARenderedFrame) {
    // A tall screen: the battle band is the top 600 pixels, the workshops the 570 below.
    OffscreenRenderer offscreen(540, 1170, 1);
    const Color red{0.9f, 0.1f, 0.1f, 1}, blue{0.1f, 0.1f, 0.9f, 1}, green{0.1f, 0.8f, 0.1f, 1};
    battle->SetBackgroundColor(red);
    workshops->SetBackgroundColor(blue);
    battle->transform().SetPosition({0, 0, -10});
    // The distance of 20 units keeps the marker, placed in front of this camera, out of the battle
    // camera's view, which reaches 7.2 units to either side.
    workshops->transform().SetPosition({-20, 0, -10});
    // Half a unit wide, its right edge at the workshop band's right edge if the band shows
    // exactly 14.4 units across.
    test::SolidSprite("test/green", green, 50, 50);
    GameObject* marker = game.scene().CreateObject("Marker");
    marker->transform().SetPosition({-20 + 7.2f - 0.25f, 0, 0});
    marker->AddComponent<SpriteRenderer>()->SetSprite("test/green");

    Screen::SetSize(540, 1170);
    game.Step(1);
    offscreen.Render(game.scene());
    auto at = [&](int x, int y) { return offscreen.PixelAt(x, y); };
    EXPECT_TRUE(test::Near(at(270, 1165), red)) << test::Describe(at(270, 1165));
    // Pixel rows count from the bottom, and rows 572 and 567 lie on either side of the boundary at
    // 570.
    EXPECT_TRUE(test::Near(at(270, 572), red)) << test::Describe(at(270, 572));
    EXPECT_TRUE(test::Near(at(270, 567), blue)) << test::Describe(at(270, 567));
    EXPECT_TRUE(test::Near(at(270, 4), blue)) << test::Describe(at(270, 4));
    // The band shows 540 / 14.4 = 37.5 pixels per unit, so the marker covers x from about 521 to
    // 540: 536 falls inside it and 516 just outside.
    EXPECT_TRUE(test::Near(at(536, 285), green)) << test::Describe(at(536, 285));
    EXPECT_TRUE(test::Near(at(516, 285), blue))
        << "the marker is 0.5 of 14.4 units, 19 pixels wide: " << test::Describe(at(516, 285));
    Textures::Reset();
}

TEST(CameraBandShape, ClassesByWidthOverHeightWithBoundsInTheNormalClass) {
    CameraBand band;
    // The pairs are aspect and share, with 0 for the one not used.
    band.tall = {0.9f, 0};
    band.tablet = {0, 0.5f};
    using S = CameraBand::ScreenShape;
    EXPECT_EQ(band.ShapeClass(0.5f), S::Normal);
    EXPECT_EQ(band.ShapeClass(0.499f), S::Tall);
    EXPECT_EQ(band.ShapeClass(0.7f), S::Normal);
    EXPECT_EQ(band.ShapeClass(0.701f), S::Tablet);
    // A class without its own shape uses the normal one.
    band.tablet = {};
    // The normal shape still has its default here, a square as wide as the screen, which gives 720
    // / 960 = 0.75.
    EXPECT_FLOAT_EQ(band.HeightFraction(720, 960), 0.75f);
    // Docked at the bottom, a share, never more than the screen.
    band.dock = BandDock::Bottom;
    band.normal = {0, 0.3f};
    EXPECT_FLOAT_EQ(band.HeightFraction(540, 960), 0.3f);
    band.normal = {0.25f, 0};
    // An aspect of 0.25 asks for 540 / 0.25 = 2160 pixels on a screen 960 high, so the fraction is
    // held at 1.
    EXPECT_FLOAT_EQ(band.HeightFraction(540, 960), 1);
}

TEST(CameraBandContent, RefusesShapesThatCannotBeMet) {
    struct Case {
        json band;
        const char* problem;
    };
    // The problem text need only be part of the first error. An aspect of 0 is within the allowed
    // range but counts as no shape, so the fifth case is refused for lacking a normal one.
    const Case cases[] = {
        {{{"normal", {{"aspect", 1}, {"share", 0.5}}}}, "not both"},
        {{{"tall", {{"aspect", -1}}}}, "0 or more"},
        {{{"tablet", {{"share", 1.5}}}}, "at most 1"},
        {{{"worldWidth", 0}}, "worldWidth must be above 0"},
        {{{"normal", {{"aspect", 0}}}}, "needs a normal shape"},
        {{{"dock", "Left"}}, "one of: Top, Bottom, Fill"},
    };
    for (const Case& c : cases) {
        json band = c.band;
        band["type"] = "CameraBand";
        // The Camera is there so that the band's own settings are what fails, and a new library
        // each time keeps templates from carrying over.
        json tree = {{"name", "Cam"}, {"components", {{{"type", "Camera"}}, band}}};
        ContentLibrary lib;
        std::vector<std::string> errors;
        EXPECT_FALSE(lib.AddTemplate("cam", tree, errors)) << band.dump();
        ASSERT_FALSE(errors.empty()) << band.dump();
        EXPECT_NE(errors[0].find(c.problem), std::string::npos) << errors[0];
    }
}

}  // namespace
}  // namespace km
