// Layout rectangles: anchors, offsets, pivot, scale and rotation inside a canvas, the canvas
// scale, and hit-testing of what was laid out.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace km {
namespace {

// A 1080 x 1920 reference canvas on a 540 x 960 screen: half a pixel per canvas unit.
class UiLayout : public ::testing::Test {
protected:
    UiLayout() {
        Screen::SetSize(540, 960);
        root = game.scene().CreateObject("Canvas");
        canvas = root->AddComponent<Canvas>();
        GameObject* p = game.scene().CreateObject("Parent", root);
        parent = p->AddComponent<RectTransform>();
        // Canvas coordinates start at the centre and run -540..540 by -960..960, so the parent's
        // corner is -540 + 100 = -440 across and -960 + 200 = -760 up.
        parent->Place({0, 0}, {100, 200}, {400, 200}, {0, 0});  // canvas x -440..-40, y -760..-560
    }
    // Makes a new sibling under the parent on every call. Offsets count from the anchors, so the
    // left edge is the parent's left + aMin.x * 400 + oMin.x. A child made later lies over the
    // earlier ones, which the group test relies on.
    RectTransform* Child(Vector2 aMin, Vector2 aMax, Vector2 oMin, Vector2 oMax, Vector2 pivot) {
        GameObject* g = game.scene().CreateObject("Child", parent->gameObject());
        auto* rt = g->AddComponent<RectTransform>();
        rt->SetAnchors(aMin, aMax);
        rt->SetOffsets(oMin, oMax);
        rt->SetPivot(pivot);
        return rt;
    }
    // The child's corners in canvas units.
    Rect CanvasRect(RectTransform* rt) {
        // Maps only two opposite corners, so the result is the true rectangle just for elements
        // that are not rotated. A quarter turn would swap the sides and give a negative width,
        // which is why the rotation test applies toCanvas() itself.
        Rect r = rt->rect();
        Affine2 m = rt->toCanvas();
        Vector2 a = m.Apply({r.x, r.y}), b = m.Apply({r.x + r.width, r.y + r.height});
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    // Declared first because the constructor body builds objects in its scene. The pointers below
    // refer into that scene and own nothing.
    HeadlessGame game{{}};
    GameObject* root;
    Canvas* canvas;
    RectTransform* parent;
};

// No step runs between the changes and the checks, so scale and root rectangle must follow the
// screen at once. Matched by width, 540 / 1080 gives 0.5 and 1080 / 1080 gives 1. Matched by
// height, 2340 / 1920 gives about 1.219, and a reference height of 1170 gives 2.
TEST_F(UiLayout, CanvasScalesItsReferenceResolutionToTheScreen) {
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    Rect r = canvas->rootRect();
    EXPECT_FLOAT_EQ(r.width, 1080);
    EXPECT_FLOAT_EQ(r.height, 1920);
    Screen::SetSize(1080, 2340);  // a tall phone, matched by width: the canvas grows taller
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
    EXPECT_FLOAT_EQ(canvas->rootRect().height, 2340);
    canvas->SetMatchWidthOrHeight(1);
    EXPECT_NEAR(canvas->scaleFactor(), 2340.0f / 1920.0f, 1e-5);
    canvas->SetReferenceResolution({1080, 1170});
    EXPECT_NEAR(canvas->scaleFactor(), 2, 1e-5);
}

// The cases fill this by position, so the field order matters. The name becomes part of the test's
// name and must be unique and made of letters, digits or underscores.
struct AnchorCase {
    const char* name;
    Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;
    Rect expected;  // canvas units
};
// GoogleTest finds this overload by argument type and prints the case name in a failure instead of
// the raw bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) {
    *os << c.name;
}

class UiAnchors : public UiLayout, public ::testing::WithParamInterface<AnchorCase> {};

// StretchWithMargins, worked through: left -440 + 10 = -430, right -40 - 30 = -70, so the width is
// 360; bottom -760 + 20 = -740, top -560 - 40 = -600, so the height is 140. The upper offsets are
// added too, so a margin on the right or top is negative.
TEST_P(UiAnchors, PlaceTheRectangleInItsParent) {
    const AnchorCase& c = GetParam();
    Rect r = CanvasRect(Child(c.anchorMin, c.anchorMax, c.offsetMin, c.offsetMax, c.pivot));
    EXPECT_NEAR(r.x, c.expected.x, 1e-3);
    EXPECT_NEAR(r.y, c.expected.y, 1e-3);
    EXPECT_NEAR(r.width, c.expected.width, 1e-3);
    EXPECT_NEAR(r.height, c.expected.height, 1e-3);
}

// Parent corners in canvas units: x -440..-40, y -760..-560.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiAnchors,
    ::testing::Values(
        AnchorCase{"StretchFillsParent",
                   {0, 0},
                   {1, 1},
                   {0, 0},
                   {0, 0},
                   {0.5f, 0.5f},
                   {-440, -760, 400, 200}},
        AnchorCase{"StretchWithMargins",
                   {0, 0},
                   {1, 1},
                   {10, 20},
                   {-30, -40},
                   {0.5f, 0.5f},
                   {-430, -740, 360, 140}},
        AnchorCase{"PointAnchorCentre",
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {-50, -25},
                   {50, 25},
                   {0.5f, 0.5f},
                   {-290, -685, 100, 50}},
        AnchorCase{
            "TopRightCorner", {1, 1}, {1, 1}, {-60, -30}, {0, 0}, {1, 1}, {-100, -590, 60, 30}},
        AnchorCase{
            "BottomStrip", {0, 0}, {1, 0}, {0, 0}, {0, 40}, {0.5f, 0}, {-440, -760, 400, 40}},
        AnchorCase{"PivotDoesNotMoveTheRect",
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {-50, -25},
                   {50, 25},
                   {0, 1},
                   {-290, -685, 100, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiLayout, ScaleActsAroundThePivotAndChildrenFollow) {
    // The parent's centre is canvas (-240, -660), so the box starts at x -290 and is 100 wide
    // before scaling.
    RectTransform* box = Child({0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -50}, {50, 50}, {0, 0});
    box->transform().SetLocalScale({2, 2, 1});
    Rect r = CanvasRect(box);
    EXPECT_NEAR(r.x, -290, 1e-3) << "the pivot (bottom-left) stays put";
    EXPECT_NEAR(r.width, 200, 1e-3);
    GameObject* g = game.scene().CreateObject("Inner", box->gameObject());
    auto* inner = g->AddComponent<RectTransform>();
    // The margins are in the box's own units: 100 - 10 - 10 leaves 80, which the box's scale of 2
    // turns into 160 on the canvas.
    inner->Stretch(10, 10, 10, 10);
    Rect ir = CanvasRect(inner);
    EXPECT_NEAR(ir.x, -290 + 20, 1e-3) << "margins scale with the parent";
    EXPECT_NEAR(ir.width, 160, 1e-3);
}

TEST_F(UiLayout, MovingTheTransformShiftsBothOffsets) {
    RectTransform* box = Child({0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0.5f, 0.5f});
    // The layout step is what writes the position into the transform; before it, localPosition()
    // would not yet hold the 200 expected below.
    game.Step();
    Vector3 p = box->transform().localPosition();
    EXPECT_FLOAT_EQ(p.x, 200) << "the parent's space starts at its pivot, its bottom-left corner";
    box->transform().SetLocalPosition({p.x + 30, p.y - 10, p.z});
    EXPECT_NEAR(CanvasRect(box).x, -290 + 30, 1e-3)
        << "queries see the move before the layout step";
    game.Step();
    // The move of (30, -10) is added to both corners: (-50, -25) becomes (-20, -35) and (50, 25)
    // becomes (80, 15), so the size stays 100 x 50.
    EXPECT_FLOAT_EQ(box->offsetMin().x, -20);
    EXPECT_FLOAT_EQ(box->offsetMax().y, 15);
    EXPECT_FLOAT_EQ(box->anchoredPosition().x, 30);
    // And offsets changed directly move the transform in the next layout step.
    box->SetAnchoredPosition({0, 0});
    EXPECT_FLOAT_EQ(box->transform().localPosition().x, 230)
        << "a query or a setter never writes the transform";
    game.Step();
    EXPECT_FLOAT_EQ(box->transform().localPosition().x, 200);
    // Setting the anchored position moves both offsets together, so their difference is still 100.
    EXPECT_FLOAT_EQ(box->sizeDelta().x, 100);
}

// A bar 200 x 20 (canvas units) at the parent's centre, turned a quarter about its pivot.
TEST_F(UiLayout, ARotatedElementIsHitWhereItIsDrawn) {
    RectTransform* bar = Child({0.5f, 0.5f}, {0.5f, 0.5f}, {-100, -10}, {100, 10}, {0.5f, 0.5f});
    bar->gameObject()->AddComponent<Image>();
    // A positive angle about z turns counterclockwise, taking the bar's +x end to +y.
    bar->transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    game.Step();
    // The parent's centre is canvas (-240, -660): screen (540 / 2 - 120, 960 / 2 - 330).
    Vector2 centre{150, 150};
    // Raycast takes screen pixels, hence the half: an offset of (0, 90) canvas units tests pixel
    // (150, 195). A hit needs both a true result and a graphic.
    auto hit = [&](Vector2 offsetInCanvasUnits) {
        Canvas::Placed placed{};
        return canvas->Raycast(nullptr, centre + offsetInCanvasUnits * 0.5f, placed) &&
               placed.graphic;
    };
    EXPECT_TRUE(hit({0, 0}));
    EXPECT_TRUE(hit({0, 90})) << "along the turned bar";
    EXPECT_TRUE(hit({0, -90}));
    EXPECT_FALSE(hit({90, 0})) << "where the bar lay before it turned";
    // Just beyond the turned bar's half thickness of 10, yet well inside the bar as it lay before,
    // so a hit test that ignored rotation would fail here.
    EXPECT_FALSE(hit({15, 0}));
    Rect r = bar->rect();
    EXPECT_FLOAT_EQ(r.width, 200) << "rotation leaves the rectangle alone";
    // In the bar's own space its pivot is the origin, so x runs -100..100 and this point is (100,
    // 0), the middle of the right end.
    Vector2 end = bar->toCanvas().Apply({r.x + r.width, 0});
    EXPECT_NEAR(end.x, -240, 1e-3);
    EXPECT_NEAR(end.y, -660 + 100, 1e-3) << "the bar's right end turned to the top";
}

TEST_F(UiLayout, GroupsThatLetPointersThroughAreNotHitAndInertOnesStayInert) {
    RectTransform* back = Child({0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f});
    Image* backImage = back->gameObject()->AddComponent<Image>();
    RectTransform* front = Child({0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f});
    auto* group = front->gameObject()->AddComponent<CanvasGroup>();
    // The graphic sits on a child of the group's object, so the group's settings must reach down
    // the hierarchy to count.
    GameObject* inner = game.scene().CreateObject("Inner", front->gameObject());
    inner->AddComponent<RectTransform>()->Stretch();
    Image* frontImage = inner->AddComponent<Image>();
    game.Step();
    Vector2 p{100, 150};  // inside the parent: screen x 50..250, y 100..200
    Canvas::Placed hit{};
    ASSERT_TRUE(canvas->Raycast(nullptr, p, hit));
    EXPECT_EQ(hit.graphic, frontImage);
    EXPECT_TRUE(hit.interactable);

    group->SetInteractable(false);
    ASSERT_TRUE(canvas->Raycast(nullptr, p, hit));
    EXPECT_EQ(hit.graphic, frontImage) << "an inert window still catches the pointer";
    EXPECT_FALSE(hit.interactable);
    EXPECT_FALSE(CanvasGroup::InteractableAt(*inner));

    group->SetBlocksRaycasts(false);
    ASSERT_TRUE(canvas->Raycast(nullptr, p, hit)) << "read live, no layout needed";
    EXPECT_EQ(hit.graphic, backImage) << "the pointer passes through to what lies below";
    // The group is still inert, but the back image is not under it.
    EXPECT_TRUE(hit.interactable);
    // Both settings stay false on the disabled group, so the front image can only return because
    // the whole group is ignored.
    group->SetEnabled(false);
    ASSERT_TRUE(canvas->Raycast(nullptr, p, hit));
    EXPECT_EQ(hit.graphic, frontImage) << "a disabled group has no say";
}

}  // namespace
}  // namespace km
