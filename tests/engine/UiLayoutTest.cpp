// Layout rectangles: anchors, offsets, pivot and scale inside a canvas, and the canvas scale.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Canvas.h"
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
        parent->Place({0, 0}, {100, 200}, {400, 200}, {0, 0});  // canvas x -440..-40, y -760..-560
    }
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
        Rect r = rt->rect();
        Affine2 m = rt->toCanvas();
        Vector2 a = m.Apply({r.x, r.y}), b = m.Apply({r.x + r.width, r.y + r.height});
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    HeadlessGame game{{}};
    GameObject* root;
    Canvas* canvas;
    RectTransform* parent;
};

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
}

struct AnchorCase {
    const char* name;
    Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;
    Rect expected;  // canvas units
};
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }


class UiAnchors : public UiLayout, public ::testing::WithParamInterface<AnchorCase> {};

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
        AnchorCase{"StretchFillsParent", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}, {-440, -760, 400, 200}},
        AnchorCase{"StretchWithMargins", {0, 0}, {1, 1}, {10, 20}, {-30, -40}, {0.5f, 0.5f}, {-430, -740, 360, 140}},
        AnchorCase{"PointAnchorCentre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0.5f, 0.5f},
                   {-290, -685, 100, 50}},
        AnchorCase{"TopRightCorner", {1, 1}, {1, 1}, {-60, -30}, {0, 0}, {1, 1}, {-100, -590, 60, 30}},
        AnchorCase{"BottomStrip", {0, 0}, {1, 0}, {0, 0}, {0, 40}, {0.5f, 0}, {-440, -760, 400, 40}},
        AnchorCase{"PivotDoesNotMoveTheRect", {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0, 1},
                   {-290, -685, 100, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiLayout, ScaleActsAroundThePivotAndChildrenFollow) {
    RectTransform* box = Child({0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -50}, {50, 50}, {0, 0});
    box->transform().SetLocalScale({2, 2, 1});
    Rect r = CanvasRect(box);
    EXPECT_NEAR(r.x, -290, 1e-3) << "the pivot (bottom-left) stays put";
    EXPECT_NEAR(r.width, 200, 1e-3);
    GameObject* g = game.scene().CreateObject("Inner", box->gameObject());
    auto* inner = g->AddComponent<RectTransform>();
    inner->Stretch(10, 10, 10, 10);
    Rect ir = CanvasRect(inner);
    EXPECT_NEAR(ir.x, -290 + 20, 1e-3) << "margins scale with the parent";
    EXPECT_NEAR(ir.width, 160, 1e-3);
}

TEST_F(UiLayout, MovingTheTransformShiftsBothOffsets) {
    RectTransform* box = Child({0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -25}, {50, 25}, {0.5f, 0.5f});
    box->rect();  // lays it out once
    Vector3 p = box->transform().localPosition();
    EXPECT_FLOAT_EQ(p.x, 200) << "the parent's space starts at its pivot, its bottom-left corner";
    box->transform().SetLocalPosition({p.x + 30, p.y - 10, p.z});
    box->rect();
    EXPECT_FLOAT_EQ(box->offsetMin().x, -20);
    EXPECT_FLOAT_EQ(box->offsetMax().y, 15);
    EXPECT_FLOAT_EQ(box->anchoredPosition().x, 30);
    // And offsets changed directly move the transform on the next layout.
    box->SetAnchoredPosition({0, 0});
    box->rect();
    EXPECT_FLOAT_EQ(box->transform().localPosition().x, 200);
    EXPECT_FLOAT_EQ(box->sizeDelta().x, 100);
}

}  // namespace
}  // namespace km
