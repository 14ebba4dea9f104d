// UI drawn on offscreen frames: labels stay inside their rectangles, inline icons appear,
// fills cover the right part of an image, group alphas multiply, and drawing shows what the
// layout step placed without moving anything itself.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km::test {
namespace {

// An overlay canvas whose units are the 200 x 100 frame's pixels (origin bottom-left).
class UiFrames : public RenderTest {
protected:
    void SetUp() override {
        MakeCamera();
        GameObject* g = scene().CreateObject("Canvas");
        auto* c = g->AddComponent<Canvas>();
        // The reference resolution equals the frame's size, which makes the scale 1. Tests can
        // then use one set of numbers for both layout and pixel reads.
        c->SetReferenceResolution({200, 100});
        canvas = g;
    }
    // Anchor and pivot are both the bottom-left corner, so r.x and r.y are directly the pixel
    // where the element starts.
    GameObject* Element(const std::string& name, Rect r) {
        GameObject* g = scene().CreateObject(name, canvas);
        g->AddComponent<RectTransform>()->Place({0, 0}, {r.x, r.y}, {r.width, r.height}, {0, 0});
        return g;
    }
    // Pixels differing from the clear colour, inside and outside a rectangle.
    void CountInk(Rect r, int& inside, int& outside) {
        inside = outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                // Anything that is not the clear colour counts, so text coloured by markup is ink
                // as well.
                if (Near(At(x, y), kClear)) continue;
                // The upper edges are exclusive: a box at x 30 with width 120 owns the pixels 30
                // to 149.
                bool in = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                (in ? inside : outside)++;
            }
    }
    GameObject* canvas = nullptr;
};

TEST_F(UiFrames, LabelsStayInsideTheirRectangle) {
    Rect box{30, 20, 120, 60};
    Text* t = Element("Label", box)->AddComponent<Text>();
    t->SetText(
        "<size=60%>UNLOCK ON\n</size>LEVEL 10 OR <color=#FF00FF>50</color> and a long tail of "
        "words");
    t->SetFontSize(30);
    // The text is too long for the box at size 30, so the fitting has to pick a size between 6 and
    // 30. The last check asks Layout for the size it chose.
    t->SetAutoSize(true, 6, 30);
    t->SetColor({1, 1, 1, 1});
    Render();
    int inside = 0, outside = 0;
    CountInk(box, inside, outside);
    EXPECT_GT(inside, 150) << "the label drew something";
    EXPECT_EQ(outside, 0) << "and nothing outside its rectangle";
    EXPECT_LT(t->Layout({0, 0, box.width, box.height}).fontSize, 30.0f) << "shrunk to fit";
}

TEST_F(UiFrames, InlineIconsAreDrawnAtTheTextsHeight) {
    Rect box{40, 30, 120, 40};
    Text* t = Element("Label", box)->AddComponent<Text>();
    t->SetText("<sprite=1>");  // the diamond: blue
    t->SetFontSize(36);
    Render();
    // low and high start at opposite ends, so a frame without any ink gives high - low = -100 and
    // fails the height check instead of passing by accident.
    int blue = 0, low = 100, high = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c = At(x, y);
            // Blue has to lead red by a margin as well as be bright, so white or grey pixels are
            // not counted as the icon.
            if (c.b > c.r + 0.3f && c.b > 0.6f) ++blue;
            if (!Near(c, kClear)) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    EXPECT_GT(blue, 100) << "the diamond icon is drawn";
    // The bounds leave room around 36 for the icon's own shape and soft edges. The two checks
    // after them keep it inside the box, whose rows are 30 to 69.
    EXPECT_GE(high - low, 26) << "about as tall as the 36-unit text";
    EXPECT_LE(high - low, 40);
    EXPECT_GE(low, 30);
    EXPECT_LT(high, 70);
}

TEST_F(UiFrames, FillsCoverTheirShare) {
    SolidSprite("white", {1, 1, 1, 1});
    Image* bar = Element("Bar", {10, 10, 100, 20})->AddComponent<Image>();
    bar->SetSprite("white");
    bar->SetType(ImageType::Filled);
    // The bar spans x 10..110, so 30 % of it ends at x 40. The probes at 25 and 45 lie on either
    // side of that edge.
    bar->SetFillAmount(0.3f);
    Image* ring = Element("Ring", {130, 40, 40, 40})->AddComponent<Image>();
    ring->SetColor({0, 1, 0, 1});
    ring->SetType(ImageType::Filled);
    ring->SetFillMethod(FillMethod::Radial360);
    ring->SetFillOrigin(2);  // from the top, clockwise
    // The ring's square is x 130..170 and y 40..80 with its centre at (150, 60), so each probe
    // below sits well inside one quadrant.
    ring->SetFillAmount(0.25f);
    Render();
    // The colour needs its parentheses: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_PRED2(Near, At(25, 20), (Color{1, 1, 1, 1})) << "horizontal fill: first 30 %";
    EXPECT_PRED2(Near, At(45, 20), kClear) << "beyond 30 %";
    EXPECT_PRED2(Near, At(160, 72), (Color{0, 1, 0, 1})) << "radial quarter: top-right quadrant";
    EXPECT_PRED2(Near, At(140, 72), kClear) << "not the top-left";
    EXPECT_PRED2(Near, At(160, 48), kClear) << "nor the bottom-right";
    // Going clockwise from the top, three quarters cover the top-right, bottom-right and
    // bottom-left quadrants, leaving the top-left one empty.
    ring->SetFillAmount(0.75f);
    Render();
    EXPECT_PRED2(Near, At(160, 48), (Color{0, 1, 0, 1}));
    EXPECT_PRED2(Near, At(140, 48), (Color{0, 1, 0, 1}));
    EXPECT_PRED2(Near, At(140, 72), kClear) << "the last quarter stays empty";
}

TEST_F(UiFrames, NestedGroupAlphasMultiply) {
    SolidSprite("white", {1, 1, 1, 1});
    GameObject* outer = Element("Outer", {0, 0, 200, 100});
    // The outer element has no image, so it adds nothing to the picture but its alpha: 0.5 * 0.5
    // leaves the inner image at 0.25.
    outer->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    GameObject* inner = scene().CreateObject("Inner", outer);
    inner->AddComponent<RectTransform>()->Place({0, 0}, {20, 20}, {60, 60}, {0, 0});
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    innerGroup->SetAlpha(0.5f);
    inner->AddComponent<Image>()->SetSprite("white");
    Image* plain = Element("Plain", {120, 20, 60, 60})->AddComponent<Image>();
    plain->SetSprite("white");
    Render();
    // A quarter of white over the clear colour.
    Color quarter{kClear.r * 0.75f + 0.25f, kClear.g * 0.75f + 0.25f, kClear.b * 0.75f + 0.25f, 1};
    EXPECT_PRED2(Near, At(50, 50), quarter) << Describe(At(50, 50));
    EXPECT_PRED2(Near, At(150, 50), (Color{1, 1, 1, 1})) << "outside the groups: untouched";
    // The outer group stays at 0.5, and 0.5 * 0 is 0, so the pixel must be the bare background
    // again.
    innerGroup->SetAlpha(0);
    Render();
    EXPECT_PRED2(Near, At(50, 50), kClear) << "a group at alpha 0 hides its subtree";
}

TEST_F(UiFrames, ARotatedElementIsDrawnTurnedAboutItsPivot) {
    SolidSprite("white", {1, 1, 1, 1});
    GameObject* bar = scene().CreateObject("Bar", canvas);
    bar->AddComponent<RectTransform>()->Place({0, 0}, {100, 50}, {100, 10});  // pivot at its centre
    bar->AddComponent<Image>()->SetSprite("white");
    // Unturned, the bar covers x 50..150 and y 45..55. After the quarter turn it covers x 95..105
    // and y 0..100, so the probes at y 85 and 15 are on it and (140, 50) no longer is.
    bar->transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    Render();
    EXPECT_PRED2(Near, At(100, 85), (Color{1, 1, 1, 1})) << "the bar stands upright";
    EXPECT_PRED2(Near, At(100, 15), (Color{1, 1, 1, 1}));
    EXPECT_PRED2(Near, At(140, 50), kClear) << "where it lay before turning";
}

TEST_F(UiFrames, DrawingNeverMovesTransforms) {
    SolidSprite("white", {1, 1, 1, 1});
    GameObject* g = Element("Box", {20, 20, 40, 40});
    g->AddComponent<Image>()->SetSprite("white");
    // A whole frame runs first, so that the layout has placed the box at 20..60 and there is an
    // earlier place for the later draws to show.
    Render();
    auto* rt = g->GetComponent<RectTransform>();
    rt->SetAnchoredPosition({120, 20});  // set outside a frame: the layout step has not run
    Vector3 before = g->transform().localPosition();
    // The version reveals a write even if it puts back the same position, which comparing
    // positions alone would miss.
    uint64_t version = g->transform().Version();
    // This draws the scene directly, without the layout step that Render() goes through. The
    // second pass would catch a write that only a repeated draw makes.
    offscreen_.Render(scene());
    offscreen_.Render(scene());
    EXPECT_EQ(g->transform().Version(), version) << "rendering wrote the transform";
    EXPECT_EQ(g->transform().localPosition().x, before.x);
    EXPECT_PRED2(Near, At(40, 40), (Color{1, 1, 1, 1})) << "drawn where the last layout put it";
    Canvas::Placed hit{};
    // Whether anything is hit does not matter here; the call is made only to see that it leaves
    // the version alone.
    canvas->GetComponent<Canvas>()->Raycast(nullptr, {40, 40}, hit);
    EXPECT_EQ(g->transform().Version(), version) << "hit-testing wrote the transform";
    // Now the layout step runs and takes up the anchored position, so the box covers x 120..160
    // and the old place is clear.
    Render();
    EXPECT_PRED2(Near, At(140, 40), (Color{1, 1, 1, 1})) << "the next frame's layout moved it";
    EXPECT_PRED2(Near, At(40, 40), kClear);
}

// Creates a box in its first Update and moves it in its second, inside the frame.
class BoxMaker : public Component {
public:
    void Update() override {
        // The null pointer marks the first Update. The new object is a child of the one holding
        // this component, here the canvas, so its numbers are frame pixels.
        if (!box) {
            GameObject* g = gameObject()->scene().CreateObject("Made", gameObject());
            box = g->AddComponent<RectTransform>();
            box->Place({0, 0}, {10, 10}, {30, 30}, {0, 0});
            g->AddComponent<Image>()->SetSprite("white");
        } else {
            // With the pivot at the bottom-left corner, the 30 x 30 box now covers x 150..180 and
            // y 60..90, and the test reads its centre.
            box->SetAnchoredPosition({150, 60});
        }
    }
    RectTransform* box = nullptr;
};

TEST_F(UiFrames, UiMadeOrMovedInUpdateIsDrawnThatFrame) {
    SolidSprite("white", {1, 1, 1, 1});
    // Each Step below then draws by itself. Calling Render() instead could hide a layout that
    // comes one frame late, since this test is about the order inside a single frame: Update,
    // layout, draw.
    offscreen_.AttachTo(game_.backend());  // the frame's own render step draws
    canvas->AddComponent<BoxMaker>();
    game_.Step();
    EXPECT_PRED2(Near, At(25, 25), (Color{1, 1, 1, 1})) << "laid out before its first render";
    game_.Step();
    EXPECT_PRED2(Near, At(165, 75), (Color{1, 1, 1, 1})) << "the move made in Update is drawn";
    EXPECT_PRED2(Near, At(25, 25), kClear);
}

}  // namespace
}  // namespace km::test
