// Pointers reaching buttons the way a player's taps do: through Input, the event system and
// hit testing of the top-most raycast target; drags that are no clicks, the wheel, several
// fingers at once, and what the UI tells the world it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

// A drag and scroll handler that logs what reaches it.
class DragProbe : public Component, public IDragHandler, public IScrollHandler {
public:
    // Not owned, and used without a null check, so it must be set before the first event arrives;
    // MakeDragArea does that.
    std::vector<std::string>* log = nullptr;
    Vector2 dragged{}, scrolled{};
    // Taken from the begin event only, so it stays null until a drag has started.
    const Camera* camera = nullptr;
    void OnInitializePotentialDrag(const PointerEvent&) override {
        log->push_back(name() + ".touch");
    }
    void OnBeginDrag(const PointerEvent& e) override {
        camera = e.camera;
        log->push_back(name() + ".begin");
    }
    // Adds up the movement but logs nothing, so the expected logs do not depend on how many steps
    // a drag is split into.
    void OnDrag(const PointerEvent& e) override { dragged += e.delta; }
    void OnEndDrag(const PointerEvent&) override { log->push_back(name() + ".end"); }
    void OnScroll(const PointerEvent& e) override {
        scrolled += e.scrollDelta;
        log->push_back(name() + ".scroll");
    }

private:
    std::string name() const { return gameObject()->name(); }
};

// A 1080 x 1920 screen with an overlay canvas at scale 1; canvas point (x, y) from the
// bottom-left corner is screen pixel (x, y).
class UiEvents : public ::testing::Test {
protected:
    // Without an EventSystem in the scene no pointer would reach a widget. The threshold of 10
    // pixels is what the press-and-move cases below are measured against.
    UiEvents() {
        Screen::SetSize(1080, 1920);
        Input::SetDragThreshold(10);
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
    Button* MakeButton(GameObject* parent, const std::string& name, float x, float y, float w,
                       float h) {
        GameObject* g = scene().CreateObject(name, parent);
        // Anchor and pivot are both the bottom-left corner, so (x, y) is the button's own
        // lower-left corner in screen pixels.
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        // The image gives the button an area that a pointer can hit.
        g->AddComponent<Image>();
        auto* b = g->AddComponent<Button>();
        // The listeners outlive this call, so they hold the name by value and not the reference
        // passed in.
        b->onClick.AddListener([this, name] { log.push_back(name + ".click"); });
        b->onPointerDown.AddListener([this, name] { log.push_back(name + ".down"); });
        b->onPointerUp.AddListener([this, name] { log.push_back(name + ".up"); });
        return b;
    }
    // A plain image without a handler, placed like a button. With raycast set it stops pointers,
    // and without it they pass through.
    Image* Cover(GameObject* parent, float x, float y, float w, float h, bool raycast) {
        GameObject* g = scene().CreateObject("Cover", parent);
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        auto* img = g->AddComponent<Image>();
        img->SetRaycastTarget(raycast);
        return img;
    }
    // Press and release fall in separate frames here. The test of a down and up between two frames
    // feeds Input directly for that reason.
    void Tap(Vector2 p) {
        Input::PointerDown(0, p);
        game.Step();
        Input::PointerUp(0, p);
        game.Step();
    }
    // Returns the log and empties it, so each check sees only what happened since the last one.
    std::vector<std::string> Take() {
        auto l = log;
        log.clear();
        return l;
    }
    // A raycast panel at [x, x + w] x [y, y + h] that takes drags and the wheel.
    DragProbe* MakeDragArea(GameObject* parent, const std::string& name, float x, float y, float w,
                            float h) {
        GameObject* g = scene().CreateObject(name, parent);
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        g->AddComponent<Image>();
        auto* d = g->AddComponent<DragProbe>();
        // The probe writes to the same log as the buttons, which is what lets the tests check the
        // order of events between an area and the buttons in it.
        d->log = &log;
        return d;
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
    // The button spans x 100..300, so 350 is 50 pixels past its right edge.
    Tap({350, 120});
    EXPECT_EQ(Take(), Log{}) << "a tap beside the button reaches nothing";
}

TEST_F(UiEvents, ADownAndUpBetweenTwoFramesIsStillATap) {
    MakeButton(overlay, "ok", 100, 100, 200, 80);
    game.Step();
    // Both events are queued before any frame runs, and neither may be lost: the single step below
    // has to deliver down, up and click.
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
    // Ten frames of holding must add nothing to the log, neither repeated downs nor an early up.
    game.Step(10);  // held for a while
    EXPECT_EQ(Take(), Log{"hold.down"});
    Input::PointerMove(0, {600, 600});
    game.Step();
    Input::PointerUp(0, {600, 600});
    game.Step();
    // The log is read only after the release, so this does not show whether the up came with the
    // move or with the release. The test of a press that becomes a drag settles that.
    EXPECT_EQ(Take(), Log{"hold.up"}) << "up goes to the button that got the down, without a click";
    EXPECT_FALSE(hold->isPressed());
}

TEST_F(UiEvents, TheTopMostTargetWinsAndBlocksWhatIsBelow) {
    MakeButton(overlay, "below", 100, 100, 400, 400);
    MakeButton(overlay, "above", 200, 200, 100, 100);  // later sibling: drawn on top
    GameObject* popup = MakeCanvas("Popup", 5);
    // Overlaps the corner of "below", which reaches to 500, so the tap at (470, 470) lies in both
    // buttons and only the canvas order can decide.
    MakeButton(popup, "popup", 450, 450, 200, 200);
    game.Step();
    // Inside both "below" (100..500) and "above" (200..300); the next tap at (150, 150) is inside
    // "below" alone.
    Tap({250, 250});
    EXPECT_EQ(Take(), (Log{"above.down", "above.up", "above.click"}));
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"below.down", "below.up", "below.click"}));
    Tap({470, 470});
    EXPECT_EQ(Take(), (Log{"popup.down", "popup.up", "popup.click"}))
        << "a canvas of higher order is on top";
}

TEST_F(UiEvents, RaycastTargetsAndInteractableDecideWhoGetsTheTap) {
    Button* b = MakeButton(overlay, "b", 100, 100, 400, 400);
    // Created after the button, so it lies on top and hides its lower-left quarter, 100..300. Taps
    // at (150, 150) meet the cover, and taps at (400, 400) reach only the button.
    Image* glass = Cover(overlay, 100, 100, 200, 200, false);
    game.Step();
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"b.down", "b.up", "b.click"}))
        << "a graphic that is no raycast target lets taps through";
    glass->SetRaycastTarget(true);
    Tap({150, 150});
    EXPECT_EQ(Take(), Log{}) << "a raycast target above swallows the tap (a panel's lock overlay)";
    // Asks for the top-most target directly, which confirms that the cover took the tap and not
    // merely that the button missed it.
    EXPECT_EQ(EventSystem::Raycast(scene(), {150, 150}), glass);
    Tap({400, 400});
    EXPECT_EQ(Take(), (Log{"b.down", "b.up", "b.click"}));
    b->SetInteractable(false);
    Tap({400, 400});
    EXPECT_EQ(Take(), Log{}) << "a non-interactable button gets nothing";
    // Being disabled must show as well: the target graphic takes the tint of the disabled colour.
    EXPECT_FLOAT_EQ(b->targetGraphic()->tint().a, b->disabledColor.a);
    b->SetInteractable(true);
    b->gameObject()->SetActive(false);
    Tap({400, 400});
    EXPECT_EQ(Take(), Log{}) << "nor does an inactive one";
}

TEST_F(UiEvents, ALabelOnAButtonPassesItsTapToTheButton) {
    Button* b = MakeButton(overlay, "b", 100, 100, 300, 100);
    GameObject* label = scene().CreateObject("Label", b->gameObject());
    // The label fills the whole button, so the tap at (200, 150) is inside both, yet the button
    // must still get the full sequence.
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
    // The camera looks at the origin, so world (0, 0) is the screen centre, pixel (540, 960). A
    // canvas 4 x 2 around (2, 3) spans x 0..4 and y 2..4, and its lower-left corner is at pixel
    // (540, 960 + 200) = (540, 1160).
    world->transform().SetPosition({2, 3, 0});
    world->AddComponent<Canvas>()->SetRenderMode(CanvasMode::WorldSpace);
    world->AddComponent<RectTransform>()->SetSizeDelta({4, 2});
    MakeButton(world, "tapper", 0, 0, 1, 1);  // world x 0..1, y 2..3: pixels 540..640, 1160..1260
    game.Step();
    // Pixel (590, 1210) is world (0.5, 2.5), the middle of the button.
    Tap({590, 1210});
    EXPECT_EQ(Take(), (Log{"tapper.down", "tapper.up", "tapper.click"}));
    // Spans pixels 500..800 x 1100..1400 and so covers the world button completely; the same tap
    // must now stop here.
    MakeButton(overlay, "cover", 500, 1100, 300, 300);
    game.Step();
    Tap({590, 1210});
    EXPECT_EQ(Take(), (Log{"cover.down", "cover.up", "cover.click"}))
        << "overlay canvases lie above the world";
}

TEST_F(UiEvents, DragsOnAWorldCanvasCarryTheCameraThatMapsThemToWorldUnits) {
    GameObject* camObj = scene().CreateObject("Camera");
    camObj->transform().SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<Camera>();
    cam->SetOrthographicSize(9.6f);  // 100 pixels per unit
    GameObject* world = scene().CreateObject("World");
    world->transform().SetPosition({2, 3, 0});
    world->AddComponent<Canvas>()->SetRenderMode(CanvasMode::WorldSpace);
    world->AddComponent<RectTransform>()->SetSizeDelta({4, 2});
    DragProbe* area = MakeDragArea(world, "map", 0, 0, 2, 1);  // pixels 540..740 x 1160..1260
    game.Step();
    game.Drag({560, 1210}, {700, 1180}, 2);
    EXPECT_EQ(Take(), (Log{"map.touch", "map.begin", "map.end"}));
    // The handler needs this camera to turn pixels into units of its own canvas, so the event has
    // to carry the one the canvas was hit through.
    ASSERT_EQ(area->camera, cam);
    Vector2 a, b;
    // The area's corner is pixel (540, 1160) at 100 pixels per unit, so (560, 1210) maps to (0.2,
    // 0.5) and (700, 1180) to (1.6, 0.2). The difference is (1.4, -0.3).
    ASSERT_TRUE(EventSystem::ScreenToLocal(*area->gameObject(), {560, 1210}, cam, a));
    ASSERT_TRUE(EventSystem::ScreenToLocal(*area->gameObject(), {700, 1180}, cam, b));
    EXPECT_NEAR(b.x - a.x, 1.4f, 1e-4) << "140 pixels are 1.4 world units";
    EXPECT_NEAR(b.y - a.y, -0.3f, 1e-4);
    EXPECT_NEAR(a.x, 0.2f, 1e-4) << "from the area's pivot, its bottom-left corner";
    EXPECT_NEAR(a.y, 0.5f, 1e-4);
    EXPECT_FALSE(EventSystem::ScreenToLocal(*area->gameObject(), {560, 1210}, nullptr, a))
        << "a world canvas cannot be mapped without its camera";
}

TEST_F(UiEvents, DestroyingAPressedButtonIsHarmless) {
    Button* b = MakeButton(overlay, "gone", 100, 100, 200, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    game.Step();
    // The button goes away between its down and the release. The step that follows runs while the
    // finger is still held on it, and the later release must find no stale target.
    scene().Destroy(b->gameObject());
    game.Step();
    Input::PointerUp(0, {150, 120});
    game.Step();
    // No up and no click are logged once the button has been destroyed.
    EXPECT_EQ(Take(), Log{"gone.down"});
}

// A press on a lone button moved by `distance` pixels before it is released over the button.
struct MoveCase {
    const char* name;
    float distance;
    std::vector<std::string> events;
};

// Takes the parameter through WithParamInterface because UiEvents already derives from Test;
// TestWithParam would bring in a second Test base.
class PressMoves : public UiEvents, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PressMoves, ADragIsNoClick) {
    const MoveCase& c = GetParam();
    MakeButton(overlay, "ok", 100, 100, 400, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    game.Step();
    // The button reaches from x 100 to 500, so even the longest move, 150 + 200 = 350, ends over
    // it. A missing click is then due to the distance and not to leaving the button.
    Input::PointerMove(0, {150 + c.distance, 120});
    game.Step();
    Input::PointerUp(0, {150 + c.distance, 120});
    game.Step();
    EXPECT_EQ(Take(), c.events) << "moved " << c.distance << " pixels with a threshold of 10";
}

// The limit is inclusive: 9.5 pixels still click, while exactly 10 already count as a drag. The up
// arrives in every case, so a button never stays pressed.
INSTANTIATE_TEST_SUITE_P(
    UiEvents, PressMoves,
    ::testing::Values(MoveCase{"Still", 0, {"ok.down", "ok.up", "ok.click"}},
                      MoveCase{"BelowThreshold", 9.5f, {"ok.down", "ok.up", "ok.click"}},
                      MoveCase{"AtThreshold", 10, {"ok.down", "ok.up"}},
                      MoveCase{"Far", 200, {"ok.down", "ok.up"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiEvents, APressThatBecomesADragLetsGoOfTheButtonAtOnce) {
    Button* b = MakeButton(overlay, "ok", 100, 100, 400, 80);
    game.Step();
    // The last argument leaves the finger down, so the log can be read while the drag is still
    // going on; the release is sent by hand below.
    game.Drag({150, 120}, {190, 120}, 2, 0, false);
    EXPECT_EQ(Take(), (Log{"ok.down", "ok.up"})) << "released when the drag began, not at the end";
    EXPECT_FALSE(b->isPressed()) << "and no longer shows pressed";
    Input::PointerUp(0, {190, 120});
    game.Step();
    EXPECT_EQ(Take(), Log{}) << "nothing more at the release";
}

TEST_F(UiEvents, AButtonInsideADragAreaClicksOnATapAndTheAreaTakesTheDrag) {
    DragProbe* area = MakeDragArea(overlay, "list", 0, 0, 800, 800);
    // The button is a child of the area. That parentage is what lets a drag begun on the button
    // reach the area's handler.
    MakeButton(area->gameObject(), "item", 100, 100, 200, 80);
    game.Step();
    game.Tap({150, 120});
    // The area hears of every touch that might become a drag, directly after the button's down and
    // before anyone knows whether it is a tap.
    EXPECT_EQ(Take(), (Log{"item.down", "list.touch", "item.up", "item.click"}));
    game.Drag({150, 120}, {150, 420}, 3);
    // Once the drag starts the button gets its up first, and only then does the area get its
    // begin. The button gets no click at the end.
    EXPECT_EQ(Take(), (Log{"item.down", "list.touch", "item.up", "list.begin", "list.end"}));
    // The sum is the full 420 - 120 = 300, so the pixels moved before the threshold was crossed
    // are not lost. It is checked before the next drag adds to it.
    EXPECT_EQ(area->dragged, (Vector2{0, 300})) << "every pixel of the move reaches the drag";
    game.Drag({600, 600}, {600, 500}, 2);
    EXPECT_EQ(Take(), (Log{"list.touch", "list.begin", "list.end"}))
        << "beside the button only the area hears it";
}

TEST_F(UiEvents, AFlickBetweenTwoFramesIsStillADrag) {
    DragProbe* area = MakeDragArea(overlay, "list", 0, 0, 800, 800);
    MakeButton(area->gameObject(), "item", 100, 100, 200, 80);
    game.Step();
    Input::PointerDown(0, {150, 120});
    Input::PointerMove(0, {150, 300});
    Input::PointerUp(0, {150, 300});
    // Press, a move of 180 pixels and release all wait for this one frame. They must give the same
    // order of events as a slow drag, with the whole distance delivered.
    game.Step();
    EXPECT_EQ(Take(), (Log{"item.down", "list.touch", "item.up", "list.begin", "list.end"}));
    EXPECT_EQ(area->dragged, (Vector2{0, 180}));
}

TEST_F(UiEvents, TheWheelGoesToTheScrollHandlerUnderTheMouse) {
    DragProbe* left = MakeDragArea(overlay, "left", 0, 0, 400, 400);
    // Covers 50..150 inside the left area and has no scroll handler, so the wheel at (100, 100)
    // has to climb to the parent.
    MakeButton(left->gameObject(), "item", 50, 50, 100, 100);
    DragProbe* right = MakeDragArea(overlay, "right", 500, 0, 400, 400);
    game.Step();
    game.Wheel({100, 100}, {0, 2});
    EXPECT_EQ(Take(), Log{"left.scroll"}) << "through the button, to the view that holds it";
    EXPECT_EQ(left->scrolled, (Vector2{0, 2}));
    EXPECT_TRUE(Input::scrollOverUi());
    game.Wheel({600, 100}, {0, -1});
    EXPECT_EQ(Take(), Log{"right.scroll"});
    EXPECT_EQ(right->scrolled, (Vector2{0, -1}));
    // Beyond both areas, which end at x 400 and 900 and at y 400.
    game.Wheel({1000, 1000}, {0, 1});
    EXPECT_EQ(Take(), Log{});
    EXPECT_FALSE(Input::scrollOverUi()) << "over nothing the world may take the wheel";
}

// Reads the over-UI flag of every touch in Update, the way a world scroller would.
class OverUiProbe : public Component {
public:
    // Finger id and over-UI flag, one entry for each touch that began or moved in a frame; a
    // finger that rests or lifts adds nothing.
    std::vector<std::pair<int, bool>> seen;
    void Update() override {
        for (const Touch& t : Input::touches())
            if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved)
                seen.push_back({t.fingerId, t.overUi});
    }
};

TEST_F(UiEvents, WorldComponentsLearnWhichTouchesTheUiTook) {
    MakeButton(overlay, "ok", 100, 100, 200, 80);
    auto* probe = scene().CreateObject("World")->AddComponent<OverUiProbe>();
    game.Step();
    // Finger 0 goes down on the button and finger 1 on empty screen. The probe reads the flags in
    // the same frame, so they must be decided before its Update runs.
    Input::PointerDown(0, {150, 120});
    Input::PointerDown(1, {700, 700});
    game.Step();
    // The fingers swap sides: 0 leaves the button and 1 moves onto it. A flag taken from the
    // current position would swap too, and the expected list shows that it does not.
    Input::PointerMove(0, {700, 900});
    Input::PointerMove(1, {150, 120});
    game.Step();
    using Seen = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(probe->seen, (Seen{{0, true}, {1, false}, {0, true}, {1, false}}))
        << "decided where the touch went down, for as long as it lasts";
}

TEST_F(UiEvents, TwoFingersPressTwoButtonsIndependently) {
    MakeButton(overlay, "a", 100, 100, 200, 80);
    MakeButton(overlay, "b", 500, 100, 200, 80);
    game.Step();
    Input::PointerDown(1, {150, 120});
    game.Step();
    Input::PointerDown(2, {550, 120});
    game.Step();
    Input::PointerUp(1, {150, 120});
    game.Step();
    // Moves 100 pixels but stays over b, which ends at x 700. It loses its click to the drag
    // threshold, while the first finger's finished click on a is unaffected.
    Input::PointerMove(2, {650, 120});  // the second finger slides into a drag
    game.Step();
    Input::PointerUp(2, {650, 120});
    game.Step();
    EXPECT_EQ(Take(), (Log{"a.down", "b.down", "a.up", "a.click", "b.up"}));
}

TEST_F(UiEvents, CanvasGroupsSwitchOffTheirWidgetsAndLetTapsThrough) {
    MakeButton(overlay, "below", 100, 100, 400, 400);
    GameObject* window = scene().CreateObject("Window", overlay);
    // The window covers the whole canvas and comes after "below", so its button at 100..300 lies
    // on top of that one and (150, 150) is inside both.
    window->AddComponent<RectTransform>()->Stretch();
    auto* group = window->AddComponent<CanvasGroup>();
    Button* inside = MakeButton(window, "inside", 100, 100, 200, 200);
    game.Step();
    // Turns off the widgets but not the blocking, so the tap still stops at the window and must
    // not fall through to "below".
    group->SetInteractable(false);
    game.Step();
    Tap({150, 150});
    EXPECT_EQ(Take(), Log{}) << "a window that is not interactable swallows the tap without acting";
    EXPECT_FLOAT_EQ(inside->targetGraphic()->tint().a, inside->disabledColor.a)
        << "and its buttons look disabled";
    // Now the window's graphics are skipped by hit testing, and the same tap reaches the button
    // underneath.
    group->SetBlocksRaycasts(false);
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"below.down", "below.up", "below.click"}))
        << "a window that lets taps through";
    // Both switches go back on, to show that the group's effect is not permanent: the inner button
    // takes taps again and returns to its normal tint.
    group->SetInteractable(true);
    group->SetBlocksRaycasts(true);
    game.Step();
    Tap({150, 150});
    EXPECT_EQ(Take(), (Log{"inside.down", "inside.up", "inside.click"}));
    EXPECT_FLOAT_EQ(inside->targetGraphic()->tint().a, inside->normalColor.a);
}

}  // namespace
}  // namespace km
