// Layout groups, size-to-content and the layout step: rows and columns sharing a window at
// several screen shapes, grids wrapping, labels sized by their text, and every kind of change
// reaching the next frame's layout.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

// An overlay canvas with the 1080-wide reference matched by width: 1080 canvas units across
// on every screen, and as tall as the screen's shape makes it.
class UiGroups : public ::testing::Test {
public:  // the change table below works through the fixture
    // Screen is set through static calls, so the size a previous test left behind has to be
    // replaced here before the canvas is made. At 540 x 960 the scale is 540 / 1080 = 0.5, which
    // makes the canvas 1920 units tall.
    UiGroups() {
        Screen::SetSize(540, 960);
        root = scene().CreateObject("Canvas");
        canvas = root->AddComponent<Canvas>();
    }
    Scene& scene() { return game.scene(); }
    // Adds nothing that states a size, so a box gets its size from Place, SetSizeDelta, a fitter
    // or the group above it. The name matters where ChildNamed looks the object up later.
    RectTransform* Box(GameObject* parent, const std::string& name) {
        GameObject* g = scene().CreateObject(name, parent);
        return g->AddComponent<RectTransform>();
    }
    // A child that asks for these sizes (below 0: unset).
    RectTransform* Sized(GameObject* parent, const std::string& name, Vector2 preferred,
                         Vector2 flexible = {-1, -1}) {
        // A LayoutElement carries the wishes, and the group on the parent reads them. Leaving one
        // axis at -1 hands that axis to the group: {-1, 200} asks for a height of 200 and says
        // nothing about the width.
        RectTransform* rt = Box(parent, name);
        auto* e = rt->gameObject()->AddComponent<LayoutElement>();
        e->SetPreferredSize(preferred);
        e->SetFlexibleSize(flexible);
        return rt;
    }
    // In canvas units from the canvas's bottom-left corner.
    Rect Where(const RectTransform* rt) const {
        // Two opposite corners are enough because nothing in these tests is rotated. They are
        // taken through toCanvas, so the result includes the offsets of all parents, and then
        // shifted so that (0, 0) is the canvas's bottom-left corner. The local root is the canvas
        // rectangle and hides the member of the same name.
        Rect r = rt->rect(), root = canvas->rootRect();
        Affine2 m = rt->toCanvas();
        Vector2 a = m.Apply({r.x, r.y}), b = m.Apply({r.x + r.width, r.y + r.height});
        return {a.x - root.x, a.y - root.y, b.x - a.x, b.y - a.y};
    }
    // Declared before the pointers and built before the constructor body runs, which already needs
    // scene(). The two pointers below refer to objects created in this game's scene.
    HeadlessGame game{{}};
    GameObject* root;
    Canvas* canvas;
};

// EXPECT rather than ASSERT, so one wrong side does not hide the other three. The 0.01 leaves room
// for float rounding in the conversion to canvas units.
void ExpectRect(const Rect& r, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(r.x, expected.x, 0.01) << what;
    EXPECT_NEAR(r.y, expected.y, 0.01) << what;
    EXPECT_NEAR(r.width, expected.width, 0.01) << what;
    EXPECT_NEAR(r.height, expected.height, 0.01) << what;
}

// ---- a window at three screen shapes ----

struct ShapeCase {
    const char* name;
    int screenWidth, screenHeight;
    // Follows from the screen as 1080 * screenHeight / screenWidth: 540 x 1170 gives 2340 and 720
    // x 960 gives 1440.
    float canvasHeight;  // 1080 wide
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class UiGroupShapes : public UiGroups, public ::testing::WithParamInterface<ShapeCase> {};

// A column over the whole canvas (padding 40, spacing 20): a header of 200, a body that takes
// what is left, and a footer of 150 holding a centred row of three 200 x 100 buttons.
TEST_P(UiGroupShapes, AColumnWithANestedRowFillsTheCanvas) {
    const ShapeCase& c = GetParam();
    RectTransform* window = Box(root, "Window");
    window->Stretch();
    auto* column = window->gameObject()->AddComponent<VerticalLayoutGroup>();
    column->SetPadding(40, 40, 40, 40);
    column->SetSpacing(20);
    // Children are widened to the column but not stretched in height, so the spare height goes to
    // the one child with a flexible height, the body. At 1920 tall, padding and spacing leave 1920
    // - 80 - 40 = 1800; the preferred heights use 200 + 400 + 150 = 750, and the body gets the
    // other 1050 on top of its 400.
    column->SetChildForceExpand(true, false);
    RectTransform* header = Sized(window->gameObject(), "Header", {-1, 200});
    RectTransform* body = Sized(window->gameObject(), "Body", {-1, 400}, {-1, 1});
    RectTransform* footer = Sized(window->gameObject(), "Footer", {-1, 150});
    // The footer is both a child of the column and a group itself. Its buttons are only 100 high,
    // but the 150 on its own LayoutElement is what the column is expected to use.
    auto* row = footer->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->SetSpacing(30);
    row->SetChildForceExpand(false, false);
    // The buttons take 3 * 200 + 2 * 30 = 660 of the 1000, so 170 stays free on either side and
    // the first one starts at 40 + 170 = 210. Vertically 25 stays free above and below, which
    // gives 40 + 25 = 65.
    row->SetChildAlignment(ChildAlignment::Center);
    std::vector<RectTransform*> buttons;
    for (int i = 0; i < 3; ++i)
        buttons.push_back(Sized(footer->gameObject(), "Button", {200, 100}));
    game.Step();  // laid out at 540 x 960 first, so the shape change is what moves things
    Screen::SetSize(c.screenWidth, c.screenHeight);
    game.Step();

    float h = c.canvasHeight;
    // Stops the test here if the canvas has the wrong height, since the rectangles below are all
    // worked out from h.
    ASSERT_NEAR(canvas->rootRect().height, h, 0.01);
    // Positions count from the bottom, so the header's lower edge is h - 40 - 200. The body starts
    // above the bottom padding, the footer and one gap: 40 + 150 + 20 = 210, and loses another 260
    // at the top, hence h - 470.
    ExpectRect(Where(header), {40, h - 240, 1000, 200}, "header");
    ExpectRect(Where(body), {40, 210, 1000, h - 470}, "body takes the rest");
    ExpectRect(Where(footer), {40, 40, 1000, 150}, "footer");
    // 660 of buttons and gaps centred in 1000, and 100 high centred in 150.
    for (int i = 0; i < 3; ++i)
        ExpectRect(Where(buttons[i]), {210.0f + 230.0f * i, 65, 200, 100},
                   "button " + std::to_string(i));
}

// Phone repeats the size of the first frame, so it checks that a second step leaves the layout as
// it was; the other two really change the shape.
INSTANTIATE_TEST_SUITE_P(Screens, UiGroupShapes,
                         ::testing::Values(ShapeCase{"Phone", 540, 960, 1920},
                                           ShapeCase{"TallPhone", 540, 1170, 2340},
                                           ShapeCase{"Tablet", 720, 960, 1440}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiGroups, ChildrenShareARowByMinimumPreferredAndFlexibleSizes) {
    RectTransform* bar = Box(root, "Bar");
    bar->Place({0.5f, 0.5f}, {0, 0}, {600, 100});
    auto* row = bar->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // Width is not forced on the children, so the one without a flexible width keeps its preferred
    // 100 while A and B divide the surplus 1 : 2.
    row->SetChildForceExpand(false, true);
    RectTransform* a = Sized(bar->gameObject(), "A", {100, -1}, {1, -1});
    RectTransform* b = Sized(bar->gameObject(), "B", {200, -1}, {2, -1});
    RectTransform* fixed = Sized(bar->gameObject(), "Fixed", {100, -1});
    game.Step();
    // 200 left over: a third to A, two thirds to B.
    EXPECT_NEAR(a->rect().width, 100 + 200.0f / 3, 0.01);
    EXPECT_NEAR(b->rect().width, 200 + 400.0f / 3, 0.01);
    EXPECT_NEAR(fixed->rect().width, 100, 0.01);
    // 166.67 + 333.33 + 100 = 600, so the surplus is used up and no gap is left at the end. Both
    // sides are measured in canvas units, wherever the bar sits.
    EXPECT_NEAR(Where(fixed).x + 100, Where(bar).x + 600, 0.01)
        << "the row ends at the bar's right edge";

    // Squeezed below the preferred sizes: between minimum and preferred, nobody flexes.
    a->gameObject()->GetComponent<LayoutElement>()->SetMinSize({50, -1});
    b->gameObject()->GetComponent<LayoutElement>()->SetMinSize({100, -1});
    fixed->gameObject()->GetComponent<LayoutElement>()->SetMinSize({50, -1});
    // The bar offers 300, which is (300 - 200) / (400 - 200) = 0.5 of the way from the minimums to
    // the preferred sizes. Each child goes the same share of its own way: A 50 + 0.5 * 50 = 75, B
    // 100 + 0.5 * 100 = 150, and the three add up to 300 again.
    bar->SetSizeDelta({300, 100});  // minimums 200, preferred 400: halfway
    game.Step();
    EXPECT_NEAR(a->rect().width, 75, 0.01);
    EXPECT_NEAR(b->rect().width, 150, 0.01);
    EXPECT_NEAR(fixed->rect().width, 75, 0.01);
}

TEST_F(UiGroups, AGroupThatDoesNotControlSizesOnlyPlacesItsChildren) {
    RectTransform* bar = Box(root, "Bar");
    bar->Place({0.5f, 0.5f}, {0, 0}, {600, 100});
    auto* row = bar->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // With size control off, the children's own size deltas count, which is why they are plain
    // boxes with no LayoutElement.
    row->SetChildControlSize(false, false);
    row->SetChildForceExpand(false, false);
    row->SetSpacing(10);
    row->SetChildAlignment(ChildAlignment::BottomRight);
    RectTransform* a = Box(bar->gameObject(), "A");
    a->SetSizeDelta({80, 40});
    RectTransform* b = Box(bar->gameObject(), "B");
    b->SetSizeDelta({120, 60});
    game.Step();
    // The pair is 80 + 10 + 120 = 210 wide and is pushed to the right as one block, so A starts
    // 210 from the right edge and B 120. Their heights differ, but both stand on the bar's lower
    // edge.
    Rect barRect = Where(bar);
    ExpectRect(Where(a), {barRect.x + 600 - 210, barRect.y, 80, 40},
               "a keeps its size, bottom-right");
    ExpectRect(Where(b), {barRect.x + 600 - 120, barRect.y, 120, 60}, "b");
}

// ---- grids ----

struct GridCase {
    const char* name;
    GridConstraint constraint;
    // Goes with the constraint: the fixed number of columns or rows. The Flexible cases pass 0,
    // and there the grid's width decides.
    int count;
    GridAxis axis;
    GridCorner corner;
    // Counted from the top-left cell whatever the start corner is, because that is how expectCell
    // turns them into a position.
    int column4, row4, column9, row9;  // where children 4 and 9 land
    float height;                      // the grid's height, fitted to its rows
};
void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

class UiGrids : public UiGroups, public ::testing::WithParamInterface<GridCase> {};

// Ten 100 x 50 cells with 10 between them in a grid 500 wide (four columns fit).
TEST_P(UiGrids, CellsWrapIntoRowsAndColumns) {
    const GridCase& c = GetParam();
    RectTransform* gridRect = Box(root, "Grid");
    // The height of 10 is a placeholder that the fitter replaces. The pivot at the top-left keeps
    // the upper edge 20 below the canvas's top while the height changes.
    gridRect->Place({0, 1}, {20, -20}, {500, 10}, {0, 1});
    auto* grid = gridRect->gameObject()->AddComponent<GridLayoutGroup>();
    // Four columns need 4 * 100 + 3 * 10 = 430 and fit into 500; a fifth would need 540. Ten cells
    // then make three rows, and 3 * 50 + 2 * 10 = 170 is the fitted height.
    grid->SetCellSize({100, 50});
    grid->SetSpacing({10, 10});
    grid->SetConstraint(c.constraint, c.count);
    grid->SetStartAxis(c.axis);
    grid->SetStartCorner(c.corner);
    gridRect->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(
        FitMode::PreferredSize);
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 10; ++i)
        cells.push_back(Box(gridRect->gameObject(), "Cell" + std::to_string(i)));
    game.Step();

    Rect g = Where(gridRect);
    EXPECT_NEAR(g.height, c.height, 0.01) << "fitted to its rows";
    EXPECT_NEAR(g.y + g.height, canvas->rootRect().height - 20, 0.01)
        << "growing down from its top-left pivot";
    // One column is 100 + 10 = 110 along and one row 50 + 10 = 60 down. Rows go down while y goes
    // up, so the row is subtracted from the grid's top and another 50 leads to the cell's lower
    // edge: row 1 lies at top - 110.
    auto expectCell = [&](int i, int column, int row) {
        Rect expected{g.x + 110.0f * column, g.y + g.height - 60.0f * row - 50, 100, 50};
        ExpectRect(Where(cells[i]), expected, "cell " + std::to_string(i));
    };
    expectCell(4, c.column4, c.row4);
    expectCell(9, c.column9, c.row9);
}

// In the vertical case each column takes two cells, so child 9 lands in column 4, row 1. Five
// columns need 540, so the last one reaches past the 500 wide grid; only the height is fitted.
// From the bottom right, child 4 opens the second row from below at the right edge (column 3, row
// 1), and child 9 is the second from the right in the top row (column 2, row 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, UiGrids,
    ::testing::Values(GridCase{"FourColumnsFitTheWidth", GridConstraint::Flexible, 0,
                               GridAxis::Horizontal, GridCorner::TopLeft, 0, 1, 1, 2, 170},
                      GridCase{"ThreeFixedColumns", GridConstraint::FixedColumnCount, 3,
                               GridAxis::Horizontal, GridCorner::TopLeft, 1, 1, 0, 3, 230},
                      GridCase{"TwoFixedRowsFilledDownwards", GridConstraint::FixedRowCount, 2,
                               GridAxis::Vertical, GridCorner::TopLeft, 2, 0, 4, 1, 110},
                      GridCase{"FromTheBottomRight", GridConstraint::Flexible, 0,
                               GridAxis::Horizontal, GridCorner::BottomRight, 3, 1, 2, 0, 170}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- size to content ----

TEST_F(UiGroups, ALabelTakesTheSizeOfItsText) {
    RectTransform* rt = Box(root, "Label");
    rt->Place({0.5f, 0.5f}, {0, 0}, {10, 10});
    Text* text = rt->gameObject()->AddComponent<Text>();
    text->SetText("Gold <sprite=0> 12.5K");
    text->SetFontSize(40);
    auto* fitter = rt->gameObject()->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(FitMode::PreferredSize);
    fitter->SetVerticalFit(FitMode::PreferredSize);
    game.Step();
    Rect r = rt->rect();
    // An infinite width means no wrapping, so this is the size of the text on one line, which the
    // fitter should have given to the rectangle.
    Vector2 natural = text->PreferredSize(std::numeric_limits<float>::infinity());
    // Guards the two comparisons below, which would also hold if both sizes were zero.
    EXPECT_GT(natural.x, 100);
    EXPECT_NEAR(r.width, natural.x, 0.01);
    EXPECT_NEAR(r.height, natural.y, 0.01);
    const TextLayoutResult& laid = text->Layout(r);
    EXPECT_TRUE(laid.fits) << "the text fits the rectangle it asked for";
    EXPECT_EQ(laid.lineCount, 1);

    // r is a copy taken before this change, so the new width can still be compared with the old
    // one.
    text->SetText("Gold <sprite=0> 12.5K and a good deal more");
    game.Step();
    EXPECT_GT(rt->rect().width, r.width + 100) << "a longer text widens the label the next frame";
    // rect() is relative to the pivot, so with the pivot in the middle its left edge lies at minus
    // half the width, however wide the label becomes.
    EXPECT_NEAR(rt->rect().x, -rt->rect().width / 2, 0.01) << "grown about its centred pivot";
}

TEST_F(UiGroups, AWrappedLabelGrowsDownAndItsColumnWithIt) {
    RectTransform* panel = Box(root, "Panel");
    panel->Place({0.5f, 1}, {0, -100}, {300, 10}, {0.5f, 1});
    auto* column = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    column->SetPadding(10, 10, 10, 10);
    column->SetSpacing(5);
    column->SetChildForceExpand(true, false);
    // Only the height is fitted. The width stays at 300, and less the padding of 10 on both sides
    // the children get 280.
    panel->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    RectTransform* title = Sized(panel->gameObject(), "Title", {-1, 60});
    // No LayoutElement here: the height the column reserves has to come from the Text, and that
    // depends on the width the column has given it.
    RectTransform* rt = Box(panel->gameObject(), "Body");
    Text* text = rt->gameObject()->AddComponent<Text>();
    text->SetFontSize(30);
    text->SetText("one line");
    game.Step();
    float oneLine = rt->rect().height;
    EXPECT_NEAR(rt->rect().width, 280, 0.01);

    text->SetText("a text long enough to need a few lines in a column two hundred and eighty wide");
    game.Step();
    Rect r = rt->rect();
    const TextLayoutResult& laid = text->Layout(r);
    EXPECT_GT(laid.lineCount, 2);
    EXPECT_TRUE(laid.fits) << "wrapped at the width it was given, at its own size";
    // Fitting by shrinking the font would satisfy the check on fits as well, so the size is
    // checked separately.
    EXPECT_NEAR(laid.fontSize, 30, 0.01);
    // More than two lines means at least three, so 2.5 times a single line is a bound that does
    // not depend on the exact line spacing.
    EXPECT_GT(r.height, 2.5f * oneLine);
    EXPECT_NEAR(panel->rect().height, 10 + 60 + 5 + r.height + 10, 0.01)
        << "the column fits its children";
    EXPECT_NEAR(Where(panel).y + panel->rect().height, canvas->rootRect().height - 100, 0.01)
        << "and grows downwards from its top";
    // The title's upper edge is 100 below the canvas's top for the panel and another 10 for the
    // padding, unmoved by the longer text beneath it.
    EXPECT_NEAR(Where(title).y + 60, canvas->rootRect().height - 110, 0.01);
}

// ---- what the layout step notices ----

struct ChangeCase {
    const char* name;
    // Changes the row; returns its width expected after the next frame.
    std::function<float(UiGroups&, GameObject* row)> change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class UiLayoutChanges : public UiGroups, public ::testing::WithParamInterface<ChangeCase> {};

// A row that fits its width to three 100-wide children (and one inactive), 10 apart.
TEST_P(UiLayoutChanges, AreLaidOutByTheNextFrame) {
    RectTransform* rowRect = Box(root, "Row");
    // The width of 10 is replaced by the fitter, so the row's width shows directly which children
    // the layout has counted.
    rowRect->Place({0, 0.5f}, {0, 0}, {10, 50}, {0, 0.5f});
    auto* row = rowRect->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->SetSpacing(10);
    rowRect->gameObject()->AddComponent<ContentSizeFitter>()->SetHorizontalFit(
        FitMode::PreferredSize);
    for (int i = 0; i < 3; ++i) Sized(rowRect->gameObject(), "Item" + std::to_string(i), {100, -1});
    // An inactive child counts for neither its width nor a gap: 3 * 100 + 2 * 10 = 320, not 430.
    Sized(rowRect->gameObject(), "Hidden", {100, -1})->gameObject()->SetActive(false);
    game.Step();
    ASSERT_NEAR(rowRect->rect().width, 320, 0.01);
    // Nothing has changed since the last frame, so a layout that drifted or was dropped when idle
    // would show up here and not be blamed on the change below.
    game.Step();
    ASSERT_NEAR(rowRect->rect().width, 320, 0.01) << "a frame without changes keeps the layout";

    // A case may run frames of its own to prepare, but its last edit has to be left for the single
    // step that follows, as that is the frame under test.
    float expected = GetParam().change(*this, rowRect->gameObject());
    game.Step();
    EXPECT_NEAR(rowRect->rect().width, expected, 0.01);
}

// Searches by the names given in the test above, the inactive Hidden among them, and returns null
// if there is no such child. A renamed item has to be renamed in the cases as well.
GameObject* ChildNamed(GameObject* g, const std::string& name) {
    Transform* t = g->transform().Find(name);
    return t ? t->gameObject() : nullptr;
}

// One 100 wide child more or less changes the width by 110, its own size and one gap. So a case
// that takes a child out of the row expects 320 - 110 = 210, whichever way it goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiLayoutChanges,
    ::testing::Values(
        ChangeCase{"ChildAdded",
                   [](UiGroups& f, GameObject* row) {
                       // 320 + 10 + 50 = 380.
                       f.Sized(row, "New", {50, -1});
                       return 380.0f;
                   }},
        ChangeCase{"ChildActivated",
                   [](UiGroups&, GameObject* row) {
                       ChildNamed(row, "Hidden")->SetActive(true);
                       return 430.0f;
                   }},
        ChangeCase{"ChildDeactivated",
                   [](UiGroups&, GameObject* row) {
                       ChildNamed(row, "Item1")->SetActive(false);
                       return 210.0f;
                   }},
        ChangeCase{"ChildDestroyed",
                   [](UiGroups&, GameObject* row) {
                       row->scene().Destroy(ChildNamed(row, "Item0"));
                       return 210.0f;
                   }},
        ChangeCase{"ChildMovedElsewhere",
                   [](UiGroups& f, GameObject* row) {
                       // The object stays alive and active under the canvas root; only the row has
                       // to notice that it has lost a child.
                       ChildNamed(row, "Item2")->transform().SetParent(&f.root->transform());
                       return 210.0f;
                   }},
        ChangeCase{"ChildMovedIn",
                   [](UiGroups& f, GameObject* row) {
                       RectTransform* stray = f.Sized(f.root, "Stray", {70, -1});
                       // Without this frame the element would be new to the layout as well as to
                       // the row, and the case would be much the same as ChildAdded.
                       f.game.Step();  // laid out outside the row first
                       stray->transform().SetParent(&row->transform());
                       return 400.0f;
                   }},
        ChangeCase{"PreferredSizeChanged",
                   [](UiGroups&, GameObject* row) {
                       ChildNamed(row, "Item0")
                           ->GetComponent<LayoutElement>()
                           ->SetPreferredSize({150, -1});
                       return 370.0f;
                   }},
        ChangeCase{
            "ElementIgnoresLayout",
            [](UiGroups&, GameObject* row) {
                // Item0 stays active and keeps its preferred size, but its gap goes along with its
                // width.
                ChildNamed(row, "Item0")->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
                return 210.0f;
            }},
        ChangeCase{"SpacingChanged",
                   [](UiGroups&, GameObject* row) {
                       row->GetComponent<HorizontalLayoutGroup>()->SetSpacing(0);
                       return 300.0f;
                   }},
        // Neither the removal (of a switched-off part) nor the addition says anything to
        // layout, and the object keeps its count of components: only the part's going shows.
        ChangeCase{"SwitchedOffTransformSwappedForAButton",
                   [](UiGroups& f, GameObject* row) {
                       GameObject* item = ChildNamed(row, "Item0");
                       item->GetComponent<RectTransform>()->SetEnabled(false);
                       // Lets a frame pass with the transform switched off, so that the swap below
                       // is a change of its own and not part of the switching off.
                       f.game.Step();
                       row->scene().Destroy(item->GetComponent<RectTransform>());
                       item->AddComponent<Button>();
                       // Something moving elsewhere, as the battle always is, so the canvas
                       // is looked at.
                       f.scene().CreateObject("Elsewhere")->transform().SetLocalPosition({1, 0, 0});
                       return 210.0f;  // a plain object now, which the row does not arrange
                   }},
        ChangeCase{"GroupDisabled",
                   [](UiGroups&, GameObject* row) {
                       row->GetComponent<HorizontalLayoutGroup>()->SetEnabled(false);
                       return 0.0f;  // the fitter has nothing to measure
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiGroups, AMoveMadeInUpdateIsSeenTheSameFrame) {
    // An element moved by game code between layouts keeps the move (as a shift of its
    // offsets), and a group's child keeps the place its group gives it.
    RectTransform* free = Box(root, "Free");
    free->Place({0.5f, 0.5f}, {0, 0}, {100, 100});
    RectTransform* rowRect = Box(root, "Row");
    rowRect->Place({0.5f, 0.5f}, {0, 300}, {300, 100});
    rowRect->gameObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* placed = Sized(rowRect->gameObject(), "Placed", {100, -1});
    game.Step();
    // Read after the step, because the first layout is what puts both objects in their places.
    Vector3 p = free->transform().localPosition();
    free->transform().SetLocalPosition({p.x + 40, p.y, p.z});
    Vector3 q = placed->transform().localPosition();
    // The same 40 unit push that the free element gets, so the two differ only in having a group
    // above them.
    placed->transform().SetLocalPosition({q.x + 40, q.y, q.z});
    game.Step();
    // Anchor and pivot are both centred and the offset was 0, so the whole move appears as an
    // anchored x of 40. The next line checks that the layout has not put the element back.
    EXPECT_FLOAT_EQ(free->anchoredPosition().x, 40);
    EXPECT_FLOAT_EQ(free->transform().localPosition().x, p.x + 40);
    EXPECT_FLOAT_EQ(placed->transform().localPosition().x, q.x) << "the parent sets the position";
}

}  // namespace
}  // namespace km
