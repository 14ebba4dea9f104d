// Sprites, cameras and sorting, checked on offscreen frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "RenderFixture.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/RenderPipeline.h"
#include "engine/sdl/SdlRenderer.h"

namespace km::test {
namespace {

// These four colours and kClear differ from one another by far more than the 0.03 that Near allows
// in some channel, so a probe that matches one of them cannot pass for another.
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

// Adds sprites and a full-frame camera to the base fixture. SetUp runs after the RenderTest
// constructor has reset textures and materials, so the definitions made here survive into the
// test. A 100 x 100 texture at 100 pixels per unit is one world unit, which this camera shows as
// 50 x 50 frame pixels. A test that needs other cameras derives from RenderTest instead, because
// this one sees all layers.
class SpriteFrames : public RenderTest {
protected:
    void SetUp() override {
        SolidSprite("red", kRed);
        SolidSprite("green", kGreen);
        SolidSprite("white", kWhite);
        MakeCamera();
    }
};

TEST_F(SpriteFrames, SpriteCoversItsSizeAroundItsPivotAndNothingElse) {
    MakeSprite("red", {0.5f, 0, 0});  // one unit square centred at (0.5, 0): pixels 100..150, 25..75
    Render();
    EXPECT_PRED2(Near, At(125, 50), kRed) << Describe(At(125, 50));
    // (102, 27) and (147, 72) lie two to three pixels inside opposite corners, so they catch a
    // wrong size or offset without depending on how the edge pixels themselves are rounded.
    EXPECT_PRED2(Near, At(102, 27), kRed);
    EXPECT_PRED2(Near, At(147, 72), kRed);
    // The four outside probes sit about three pixels beyond the edges at 100, 150, 75 and 25. Rows
    // count upward from the bottom of the frame, so y = 78 is above the sprite.
    EXPECT_PRED2(Near, At(97, 50), kClear) << "left of the sprite";
    EXPECT_PRED2(Near, At(153, 50), kClear) << "right of the sprite";
    EXPECT_PRED2(Near, At(125, 78), kClear) << "above the sprite";
    EXPECT_PRED2(Near, At(125, 22), kClear) << "below the sprite";
}

TEST_F(SpriteFrames, DrawnSizePivotFlipScaleAndTintApply) {
    // A health bar: pivot at its left edge, width set to 40 % of a unit, tinted.
    SpriteRenderer* bar = MakeSprite("white", {-1, 0.5f, 0});
    // The pivot is a fraction of the drawn size and is the point placed at the object's position.
    // Here the middle of the left edge lands on (-1, 0.5), pixel (50, 75), and the bar covers x
    // 50..70 and y 70..80.
    bar->SetPivot({0, 0.5f});
    bar->SetSize({0.4f, 0.2f});
    bar->SetColor(kGreen);
    // Flipped about its pivot: a sprite whose pivot is at its left edge extends to the left.
    SpriteRenderer* flipped = MakeSprite("red", {1.5f, -0.5f, 0});
    flipped->SetPivot({0, 0.5f});
    flipped->SetSize({0.5f, 0.2f});
    // The pivot is at pixel (175, 25) and the width is 25 pixels. Unflipped the sprite would cover
    // x 175..200; mirrored about the pivot it covers 150..175, which is why 160 is red and 180 is
    // clear.
    flipped->SetFlipX(true);
    // A scaled parent doubles a child sprite's size.
    GameObject* parent = scene().CreateObject("Parent");
    parent->transform().SetLocalScale({2, 2, 1});
    parent->transform().SetLocalPosition({-1.5f, -0.5f, 0});
    // The child's local position is zero, so it is centred on the parent at pixel (25, 25). Its
    // 0.2 units become 0.4 through the parent's scale, or 20 pixels: x 15..35. The probe at 34
    // would miss an unscaled child, which would end at 30.
    MakeSprite("white", {0, 0, 0}, 0, parent)->SetSize({0.2f, 0.2f});
    Render();
    EXPECT_PRED2(Near, At(55, 75), kGreen) << "bar starts at its pivot";
    EXPECT_PRED2(Near, At(68, 75), kGreen) << "and is 0.4 units (20 px) wide";
    EXPECT_PRED2(Near, At(73, 75), kClear);
    EXPECT_PRED2(Near, At(45, 75), kClear) << "nothing left of the pivot";
    EXPECT_PRED2(Near, At(160, 25), kRed) << "flipped sprite lies left of its pivot";
    EXPECT_PRED2(Near, At(180, 25), kClear) << "and not right of it";
    EXPECT_PRED2(Near, At(34, 25), kWhite) << "scaled child covers 0.4 units";
    EXPECT_PRED2(Near, At(43, 25), kClear);
}

TEST_F(SpriteFrames, DisabledSpritesAndInactiveObjectsAreNotDrawn) {
    SpriteRenderer* a = MakeSprite("red", {0, 0, 0});
    SpriteRenderer* b = MakeSprite("green", {1, 0, 0});
    // Two separate switches are covered: the component's own flag for the red sprite and the
    // object's active state for the green one.
    a->SetEnabled(false);
    b->gameObject()->SetActive(false);
    Render();
    EXPECT_PRED2(Near, At(100, 50), kClear);
    EXPECT_PRED2(Near, At(150, 50), kClear);
    // The flag has to take effect again on the next frame, with no need to recreate the sprite.
    a->SetEnabled(true);
    Render();
    EXPECT_PRED2(Near, At(100, 50), kRed);
}

// Two overlapping sprites, red then green; which one ends up on top.
struct SortCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    const char* redLayer;
    int redOrder;
    // The camera stands at z = -10 and looks towards larger z, so the smaller z is the nearer
    // sprite.
    float redZ;
    const char* greenLayer;
    int greenOrder;
    float greenZ;
    bool greenOnTop;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }


// SpriteFrames already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SortingFrames : public SpriteFrames, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortingFrames, LayerThenOrderThenDepthThenCreation) {
    const SortCase& c = GetParam();
    SpriteRenderer* red = MakeSprite("red", {0, 0, c.redZ}, c.redOrder);
    red->SetSortingLayerName(c.redLayer);
    // Shifted by 0.2 units so the two only partly overlap: red covers x 75..125 and green 85..135.
    // Pixel 105 lies in both and shows whichever was drawn last. Green is created second, which is
    // what decides the tie case.
    SpriteRenderer* green = MakeSprite("green", {0.2f, 0, c.greenZ}, c.greenOrder);
    green->SetSortingLayerName(c.greenLayer);
    Render();
    Color overlap = At(105, 50);
    EXPECT_PRED2(Near, overlap, c.greenOnTop ? kGreen : kRed) << Describe(overlap);
}

// The keys apply in the order layer, sorting order, depth, creation, and a later key counts only
// when the earlier ones are equal. For example, order -100 in Foreground still covers order 100 in
// Default. In DepthLiftOrders the two products come to -300 for red and -100 for green, so green
// is on top.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortingFrames,
    ::testing::Values(SortCase{"HigherOrderOnTop", "Default", 5, 0, "Default", 1, 0, false},
                      SortCase{"LowerOrderBelow", "Default", 1, 0, "Default", 5, 0, true},
                      SortCase{"LayerBeatsOrder", "Foreground", -100, 0, "Default", 100, 0, false},
                      SortCase{"BackgroundLayerBelowDefault", "Default", 0, 0, "Background", 50, 0, false},
                      SortCase{"FartherZDrawnFirst", "Default", 0, 1, "Default", 0, 2, false},
                      SortCase{"NearerZOnTop", "Default", 0, 2, "Default", 0, 1, true},
                      SortCase{"CreationBreaksTies", "Default", 0, 0, "Default", 0, 0, true},
                      SortCase{"DepthLiftOrders", "Default", static_cast<int>(-0.2f * 1000 * 1.5f), 0, "Default",
                               static_cast<int>(-0.2f * 1000 * 0.5f), 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Built on RenderTest directly, since the camera that SpriteFrames adds would draw both layers
// over the whole frame.
TEST_F(RenderTest, CamerasDrawByDepthInTheirViewportsAndOnlyTheirLayers) {
    SolidSprite("red", kRed);
    SolidSprite("blue", kBlue);
    // The bottom camera sees layer 9 only; the top one layer 8 and is drawn first.
    Camera* top = MakeCamera(1, 1u << 8);
    // Rects are fractions of the screen with y measured from the bottom, so this is the upper
    // band, 200 x 50 pixels. Orthographic size 1 spans two units over those 50 rows, giving 25
    // pixels per unit and 8 units across.
    top->SetRect({0, 0.5f, 1, 0.5f});
    top->SetDepth(0);
    Camera* bottom = MakeCamera(1, 1u << 9);
    bottom->SetRect({0, 0, 1, 0.5f});
    // The higher depth draws later, so this camera's clear comes after the top band is finished.
    // If that clear were not confined to the viewport, it would wipe out the red.
    bottom->SetDepth(1);
    bottom->SetBackgroundColor({1, 1, 0, 1});
    SpriteRenderer* r = MakeSprite("red", {0, 0, 0});
    r->gameObject()->SetLayer(8);
    r->SetSize({4, 4});  // 100 x 100 pixels at this camera's 25 pixels per unit
    SpriteRenderer* b = MakeSprite("blue", {0, 0, 0});
    b->gameObject()->SetLayer(9);
    // Half a unit is 12.5 pixels here, centred on (100, 25).
    b->SetSize({0.5f, 0.5f});
    Render();
    EXPECT_PRED2(Near, At(60, 90), kRed) << "the top band shows layer 8 and is clipped to it";
    // Red spans x 50..150 in the top band, so column 10 has nothing but the clear colour while
    // column 60 is covered.
    EXPECT_PRED2(Near, At(10, 90), kClear) << "beyond the sprite the top band shows its clear colour";
    // The parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_PRED2(Near, At(10, 10), (Color{1, 1, 0, 1})) << "the bottom band cleared its own viewport";
    EXPECT_PRED2(Near, At(100, 25), kBlue) << "layer 9 in the bottom band's centre";
    // Blue also sits at the centre of the top camera's view and was created after red, so it would
    // show here if the culling mask were ignored.
    EXPECT_PRED2(Near, At(100, 75), kRed) << "and not in the top band";
}

// Checks the projection functions alone, so nothing is rendered.
TEST(CameraMath, BandLayoutOnAPortraitScreenAndRoundTrips) {
    HeadlessGame game{{}};
    Screen::SetSize(1080, 1920);
    GameObject* g = game.scene().CreateObject("Battle");
    g->transform().SetPosition({3, 1, -14});
    auto* cam = g->AddComponent<Camera>();
    float r = 1080.0f / 1920.0f;
    // r is 0.5625, so the viewport starts at 0.4375 * 1920 = 840 and is 0.5625 * 1920 = 1080
    // pixels high, as tall as the screen is wide.
    cam->SetRect({0, 1 - r, 1, r});
    // The orthographic size is half the visible height: 14.4 units over 1080 pixels give 75 pixels
    // per unit.
    cam->SetOrthographicSize(14.4f * 0.5f);
    Rect pr = cam->pixelRect();
    EXPECT_FLOAT_EQ(pr.y, 840);
    EXPECT_FLOAT_EQ(pr.height, 1080) << "a 1080-pixel square on top";
    EXPECT_FLOAT_EQ(cam->pixelsPerUnit(), 75);
    // The camera's own x and y map to the middle of its viewport, not of the screen: 840 + 540 =
    // 1380. The returned z is the distance in front of the camera, 0 - (-14) = 14.
    Vector3 centre = cam->WorldToScreenPoint({3, 1, 0});
    EXPECT_FLOAT_EQ(centre.x, 540);
    EXPECT_FLOAT_EQ(centre.y, 1380);
    EXPECT_FLOAT_EQ(centre.z, 14);
    // z goes in as a distance from the camera, so 14 leads back to world z = 0. The viewport's
    // lower left corner is 7.2 units left of and below the camera.
    Vector3 corner = cam->ScreenToWorldPoint({0, 840, 14});
    EXPECT_NEAR(corner.x, 3 - 7.2f, 1e-4);
    EXPECT_NEAR(corner.y, 1 - 7.2f, 1e-4);
    EXPECT_NEAR(corner.z, 0, 1e-4);
    Vector3 p{-1.25f, 4.5f, 2};
    Vector3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
    // Viewport coordinates are relative to the camera's rect: 270 pixels above its lower edge, out
    // of 1080, is 0.25.
    Vector3 vp = cam->ScreenToViewportPoint({540, 840 + 270, 0});
    EXPECT_FLOAT_EQ(vp.x, 0.5f);
    EXPECT_FLOAT_EQ(vp.y, 0.25f);
}

TEST_F(SpriteFrames, CutoutRevealsFromTheLeftAndShadowDrawsTheShapeFlat) {
    // The material is shared by name, so setting the value here, or again further down, changes
    // sprites that use "MapLayer" without another SetMaterial call. The map covers x 25..75, and a
    // cutout of 0.5 puts the boundary at x = 50.
    Materials::Get("MapLayer").SetFloat("_Cutout", 0.5f);
    SpriteRenderer* map = MakeSprite("red", {-1, 0, 0});
    map->SetMaterial("MapLayer");
    SpriteRenderer* shadow = MakeSprite("green", {1, 0, 0});
    shadow->SetMaterial(std::string(Materials::kShadow));
    // The sprite gives only its shape and the material gives the colour. Black at half alpha over
    // (0.1, 0.2, 0.3) leaves (0.05, 0.1, 0.15), with no trace of the sprite's green.
    Materials::Shadow().SetColor({0, 0, 0, 0.5f});
    Render();
    EXPECT_PRED2(Near, At(35, 50), kRed) << "left half revealed";
    EXPECT_PRED2(Near, At(65, 50), kClear) << "right half still hidden";
    Color flat = At(150, 50);
    EXPECT_PRED2(Near, flat, (Color{0.05f, 0.1f, 0.15f, 1})) << "half-black over the clear colour: " << Describe(flat);
    Materials::Get("MapLayer").SetFloat("_Cutout", 1);
    Render();
    EXPECT_PRED2(Near, At(65, 50), kRed) << "a value of 1 reveals all of it";
}

TEST_F(SpriteFrames, LineRendererDrawsItsSegments) {
    GameObject* g = scene().CreateObject("Line");
    auto* line = g->AddComponent<LineRenderer>();
    // In pixels the line runs (25, 25), (175, 25), (175, 75), and a width of 0.2 units is 10
    // pixels. The clear probe at (60, 40) is above the first segment and would also be covered if
    // the line were closed back to its start.
    line->SetPositions({{-1.5f, -0.5f, 0}, {1.5f, -0.5f, 0}, {1.5f, 0.5f, 0}});
    line->SetWidth(0.2f, 0.2f);
    line->SetColors(kGreen, kGreen);
    Render();
    EXPECT_PRED2(Near, At(60, 25), kGreen) << "on the first segment";
    EXPECT_PRED2(Near, At(175, 60), kGreen) << "on the second";
    EXPECT_PRED2(Near, At(60, 40), kClear) << "off the line";
}

TEST_F(SpriteFrames, RealArtIsRasterisedAndDrawn) {
    // The coin icon: gold in the middle, transparent in its corners.
    SpriteRenderer* coin = MakeSprite("icons/coin", {0, 0, 0});
    // An ASSERT leaves the test at once, so a missing file gives this message and not a string of
    // colour failures.
    ASSERT_NE(coin->spriteAsset(), nullptr) << "art/icons/coin.png is missing from the data folder";
    EXPECT_FLOAT_EQ(coin->size().x, 0.64f);
    Render();
    Color mid = At(100, 50);
    EXPECT_GT(mid.r, 0.7f) << Describe(mid);
    EXPECT_GT(mid.g, 0.5f);
    EXPECT_LT(mid.b, 0.5f);
    // At 0.64 units wide the icon spans columns 84..116, so column 85 is still within it and what
    // shows through there is the picture's transparency.
    EXPECT_PRED2(Near, At(85, 35), kClear) << "the icon's transparent corner";
}

TEST_F(SpriteFrames, MissingArtDrawsNothingAndIsLoggedOnce) {
    // Created before the sprites, so a message logged as early as the lookup in SetSprite is
    // captured too.
    LogCapture log;
    MakeSprite("no/such/sprite", {0, 0, 0});
    MakeSprite("no/such/sprite", {1, 0, 0});
    Render();
    Render();
    EXPECT_PRED2(Near, At(100, 50), kClear);
    size_t mentions = 0;
    // Adds one per matching line. Two sprites over two frames give several chances to log the
    // name, and a single line must come of them.
    for (auto& l : log.lines()) mentions += l.find("no/such/sprite") != std::string::npos;
    EXPECT_EQ(mentions, 1u);
}

TEST_F(SpriteFrames, QuadsOfOneTextureShareOneDrawCall) {
    // The centres run from -1.5 to 1.44, all inside the four-unit view, so none of the 50 quads
    // can drop out for being off screen.
    for (int i = 0; i < 50; ++i) MakeSprite("red", {-1.5f + 0.06f * static_cast<float>(i), 0, 0})->SetSize({0.1f, 0.1f});
    Render();
    EXPECT_EQ(offscreen_.lastDrawCalls(), 2) << "one clear and one batch of 50 sprites";
}

TEST_F(SpriteFrames, ScreenshotsAreWrittenAsPng) {
    MakeSprite("red", {-1, 0, 0});
    Render();
    TempDir dir;
    ASSERT_TRUE(offscreen_.SavePng(dir / "frame.png"));
    SDL_Surface* loaded = IMG_Load((dir / "frame.png").c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // RGBA32 means the bytes lie in memory as r, g, b, a on either byte order, which the pixel
    // lambda relies on. The format the image loader picks can vary with the file.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 200);
    EXPECT_EQ(rgba->h, 100);
    auto pixel = [&](int x, int row) {
        // The pitch is the row length in bytes and may include padding, so rows are stepped by it
        // and not by width * 4.
        const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + row * rgba->pitch + x * 4;
        return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    };
    EXPECT_PRED2(Near, pixel(50, 50), kRed) << "the file's top row is the frame's top row";
    EXPECT_PRED2(Near, pixel(150, 10), kClear);
    SDL_FreeSurface(rgba);
    // A write that fails is reported through the return value.
    EXPECT_FALSE(offscreen_.SavePng(dir / "no-such-folder" / "frame.png"));
}

TEST_F(SpriteFrames, TheWindowRendererDrawsTheSameFrame) {
    // The same scene replayed by the SDL renderer (the window's path) into a surface.
    MakeSprite("red", {-1, 0, 0});
    SpriteRenderer* g = MakeSprite("green", {-0.7f, 0.2f, 0}, 3);
    // A turned quad brings in slanted edges, and its order of 3 puts it over the red sprite.
    g->transform().SetLocalRotation(Quaternion::Euler(0, 0, 30));
    Materials::Get("Half").SetFloat("_Cutout", 0.5f);
    SpriteRenderer* cut = MakeSprite("white", {1, 0, 0});
    cut->SetMaterial("Half");
    Render();
    // The offscreen frame made above is the reference; this surface receives the other renderer's
    // picture at the same size.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    DrawList list;
    // No Step comes between the offscreen frame and this list, so both renderers work from the
    // same state of the scene.
    RenderPipeline::BuildFrame(scene(), 200, 100, list);
    {
        // The inner block ends this object's life before SDL_DestroyRenderer destroys the renderer
        // it was given.
        SdlRenderer window(sdl);
        window.Execute(list);
    }
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Surface rows run from the top and At counts from the bottom, so y = 0 reads row 99.
            // Dividing the pitch by 4 turns bytes into 32-bit pixels, whose red, green and blue
            // are in bits 16, 8 and 0 of the ARGB value.
            uint32_t v = static_cast<const uint32_t*>(surface->pixels)[(99 - y) * (surface->pitch / 4) + x];
            Color c{((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f, 1};
            differing += !Near(c, At(x, y));
        }
    // Edges of the rotated sprite may round to a neighbouring pixel; the picture is the same.
    EXPECT_LT(differing, 100) << "of 20000 pixels";
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

TEST_F(SpriteFrames, ArtDecodedAheadComesOutRightWhereverTheWorkersHaveGot) {
    // Many files queued for the workers and a frame that draws the first and the last of
    // them at once: some it takes from the workers, others it decodes itself before a worker
    // begins them. Each must show its own colour, and none may be waited for forever.
    TempDir dir;
    // 96 is 4 * 4 * 6, the number of distinct colours that colourOf can give.
    constexpr int kFiles = 96;
    auto colourOf = [](int i) {
        // The index is split into digits of base 4, 4 and 6, one per channel, so no two files
        // share a colour and a mixed-up texture shows. File 93 gives 1, 3 and 5, which is (1/3, 1,
        // 1). Neighbouring steps differ by at least 0.2, well beyond the tolerance.
        return Color{(i % 4) / 3.0f, ((i / 4) % 4) / 3.0f, ((i / 16) % 6) / 5.0f, 1};
    };
    for (int i = 0; i < kFiles; ++i) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_RGBA32);
        Color c = colourOf(i);
        SDL_FillRect(s, nullptr,
                     SDL_MapRGBA(s->format, Uint8(c.r * 255 + 0.5f), Uint8(c.g * 255 + 0.5f),
                                 Uint8(c.b * 255 + 0.5f), 255));
        char name[16];
        std::snprintf(name, sizeof name, "a%02d.png", i);
        ASSERT_EQ(IMG_SavePNG(s, (dir / name).c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }
    // The files have to be on disk by now. The loads and the frame follow with no wait, so they
    // overlap with whatever the workers are still doing.
    SdlRenderer::DecodeAhead(dir.path());
    const std::vector<int> drawn = {0, 1, 2, 3, kFiles - 4, kFiles - 3, kFiles - 2, kFiles - 1};
    for (size_t k = 0; k < drawn.size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "a%02d.png", drawn[k]);
        int texture = Textures::Load(dir / name);
        // Zero stands for a failed load.
        ASSERT_NE(texture, 0);
        Sprites::Define(name, texture, Rect{0, 0, 100, 100}, 200);  // half a unit: 25 pixels
        // Eight sprites, 25 pixels wide and 25 pixels apart, fill the 200 columns from centre 12.5
        // to centre 187.5.
        MakeSprite(name, {-1.75f + 0.5f * static_cast<float>(k), 0, 0});
    }
    game_.Step();
    DrawList list;
    RenderPipeline::BuildFrame(scene(), 200, 100, list);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    {
        SdlRenderer window(sdl);
        window.Execute(list);
    }
    for (size_t k = 0; k < drawn.size(); ++k) {
        // The middle column of sprite k: 12, 37 and so on up to 187. The sprites straddle the
        // frame's middle, about 12 pixels each way, so row 50 hits them without flipping y.
        int x = 12 + 25 * static_cast<int>(k);
        uint32_t v = static_cast<const uint32_t*>(surface->pixels)[50 * (surface->pitch / 4) + x];
        Color c{((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f, 1};
        EXPECT_PRED2(Near, c, colourOf(drawn[k])) << "file " << drawn[k] << ": " << Describe(c);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace km::test
