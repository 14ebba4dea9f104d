// Input as the game reads it: touch phases from a scripted touch, drags, the wheel, the back
// key taken once, and SDL events mapped to touches, the wheel, keys and application events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/sdl/SdlBackend.h"

namespace km {
namespace {

// Records the touch phases every frame.
class TouchProbe : public Component {
public:
    // Holds copies, so each record keeps the phase and position its touch had in that frame, after
    // Input has moved on.
    std::vector<std::pair<TouchPhase, Touch>> seen;
    void Update() override {
        // A frame without touches adds nothing, so the length of the list counts touches per
        // frame, not frames.
        for (const Touch& t : Input::touches()) seen.push_back({t.phase, t});
    }
};

// Pointer calls made before a Step show in that Step's frame. Of the six steps the first comes
// before the press and the last after the end, so both record nothing and four entries remain:
// Began, Stationary, Moved, Ended.
TEST(InputPhases, AScriptedTouchGoesThroughEveryPhase) {
    HeadlessGame game{{}};
    auto* probe = game.scene().CreateObject("Probe")->AddComponent<TouchProbe>();
    game.Step();
    Input::PointerDown(3, {100, 200});
    game.Step();
    game.Step();
    Input::PointerMove(3, {110, 230});
    game.Step();
    Input::PointerUp(3, {112, 231});
    game.Step();
    game.Step();
    ASSERT_EQ(probe->seen.size(), 4u);
    EXPECT_EQ(probe->seen[0].first, TouchPhase::Began);
    EXPECT_EQ(probe->seen[0].second.fingerId, 3);
    EXPECT_EQ(probe->seen[1].first, TouchPhase::Stationary);
    EXPECT_EQ(probe->seen[2].first, TouchPhase::Moved);
    EXPECT_EQ(probe->seen[2].second.deltaPosition, (Vector2{10, 30}));
    // The touch began in the second step, rested in the third and moved in the fourth. The resting
    // frame does not restart the clock, so the time is two frames of 1/60 s, not one.
    EXPECT_NEAR(probe->seen[2].second.deltaTime, 2.0f / 60.0f, 1e-4)
        << "time since the touch last changed";
    EXPECT_EQ(probe->seen[3].first, TouchPhase::Ended);
    // The release carries a new position of its own, yet the frame reads as Ended, not Moved, and
    // the last position is not lost.
    EXPECT_EQ(probe->seen[3].second.position, (Vector2{112, 231}));
    EXPECT_EQ(Input::touchCount(), 0) << "an ended touch is gone the next frame";
}

// A press moved by `offset` in one step, with the drag threshold at 10 pixels.
struct ThresholdCase {
    const char* name;
    Vector2 offset;
    bool drags;
};

// Holds no state of its own. Input is static and shared by all tests, so each case has to reset
// it.
class DragThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(DragThreshold, APressBecomesADragAtTheThreshold) {
    const ThresholdCase& c = GetParam();
    Input::Reset();
    // Set after Reset, which brings back the default threshold that follows the screen size.
    Input::SetDragThreshold(10);
    Input::PointerDown(0, {100, 100});
    Input::BeginFrame(0);
    // The press already had a frame of its own, so this move is measured on a touch that has
    // begun.
    Input::PointerMove(0, Vector2{100, 100} + c.offset);
    Input::BeginFrame(0.1f);
    const Touch* t = Input::FindTouch(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dragging, c.drags) << "moved by (" << c.offset.x << ", " << c.offset.y << ")";
    // This is the first frame in which the touch can cross the threshold, so a drag here is also a
    // drag just started.
    EXPECT_EQ(t->dragStarted, c.drags);
    EXPECT_EQ(t->pressPosition, (Vector2{100, 100}));
}

// The straight-line distance counts, not either axis, and reaching 10 exactly is enough. (7, 7) is
// about 9.90 long and stays a press, while (7.1, 7.1) is about 10.04 and drags. The lambda puts
// the case name into the test name.
INSTANTIATE_TEST_SUITE_P(Input, DragThreshold,
                         ::testing::Values(ThresholdCase{"JustShort", {9.9f, 0}, false},
                                           ThresholdCase{"Exactly", {10, 0}, true},
                                           ThresholdCase{"Downwards", {0, -10}, true},
                                           ThresholdCase{"DiagonalShort", {7, 7}, false},
                                           ThresholdCase{"DiagonalPast", {7.1f, 7.1f}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The distance is taken from where the press began, not from the last frame. Steps of 3 pixels
// would never reach 10 one by one, but they add up to 3, 6, 9 and then 12, so the drag starts in
// the fourth frame.
TEST(InputDrags, ACreepingPressBecomesADragOnceAndStaysOne) {
    Input::Reset();
    Input::SetDragThreshold(10);
    Input::PointerDown(1, {0, 0});
    Input::BeginFrame(0);
    std::vector<bool> started;
    for (int i = 1; i <= 4; ++i) {
        Input::PointerMove(1, {static_cast<float>(3 * i), 0});  // 3 pixels a frame
        Input::BeginFrame(0.1f * static_cast<float>(i));
        EXPECT_EQ(Input::FindTouch(1)->dragging, i >= 4) << "after " << 3 * i << " pixels";
        started.push_back(Input::FindTouch(1)->dragStarted);
    }
    EXPECT_EQ(started, (std::vector<bool>{false, false, false, true})) << "started once";
    Input::PointerMove(1, {0, 0});
    Input::BeginFrame(0.5f);
    EXPECT_TRUE(Input::FindTouch(1)->dragging) << "coming back to the press does not undo the drag";
    // The start flag belongs to the crossing frame alone, while dragging lasts as long as the
    // touch.
    EXPECT_FALSE(Input::FindTouch(1)->dragStarted);
    Input::PointerUp(1, {0, 0});
    // The released touch can still be found in this frame, with its drag flag kept, so code
    // handling the release can tell a drag from a tap.
    Input::BeginFrame(0.6f);
    EXPECT_TRUE(Input::FindTouch(1)->dragging) << "it ends as a drag";
}

// Both sizes have the same shape, so scaling 17.28 down by 540 / 1440 gives 6.48 for the small
// screen, which the lower limit raises to 8.
TEST(InputDrags, TheDefaultThresholdFollowsTheScreen) {
    Input::Reset();
    Screen::SetSize(540, 960);
    EXPECT_FLOAT_EQ(Input::dragThreshold(), 8) << "never below 8 pixels";
    Screen::SetSize(1440, 2560);
    EXPECT_NEAR(Input::dragThreshold(), 17.28f, 1e-3) << "a dense phone needs a longer move";
    // A threshold set by hand replaces the default entirely: 5 is accepted although it lies under
    // the default's lower limit of 8.
    Input::SetDragThreshold(5);
    EXPECT_FLOAT_EQ(Input::dragThreshold(), 5);
    // Screen is shared between tests too, so the large size must not stay behind.
    Screen::SetSize(540, 960);
}

// Each axis is summed by itself: 0 + 0.5 across and 1 + 2 up. The next BeginFrame, with no turn
// before it, starts again from zero.
TEST(InputWheel, TurnsAddUpWithinAFrameAndLastOneFrame) {
    Input::Reset();
    Input::MouseWheel({0, 1});
    Input::MouseWheel({0.5f, 2});
    Input::BeginFrame(0);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0.5f, 3}));
    Input::SetScrollOverUi(true);
    Input::BeginFrame(0.1f);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 0}));
    EXPECT_FALSE(Input::scrollOverUi()) << "the UI's claim lasts one frame";
}

// Asks for the back key in Update; the first of several takes it.
class BackProbe : public Component {
public:
    // Not owned, and used without a null check in Update, so it must be set before the first step.
    std::vector<bool>* log = nullptr;
    bool sawPending = false;
    void Update() override {
        // Has to be read before ConsumeBack, because a taken press stops showing here. Read
        // afterwards, it would be false even for the object that got the press.
        sawPending = Input::BackPressed();
        log->push_back(Input::ConsumeBack());
    }
};

TEST(InputBack, OnePressIsTakenByTheFirstAskerOnly) {
    HeadlessGame game{{}};
    std::vector<bool> log;
    auto* first = game.scene().CreateObject("First")->AddComponent<BackProbe>();
    auto* second = game.scene().CreateObject("Second")->AddComponent<BackProbe>();
    // Both probes write to one list, so the order of the entries is the order in which the objects
    // were updated.
    first->log = second->log = &log;
    game.Step();
    // Drops the two entries of the step without a press. PressBack runs a frame itself, so
    // afterwards the list holds just that frame's two answers.
    log.clear();
    game.PressBack();
    EXPECT_EQ(log, (std::vector<bool>{true, false}));
    EXPECT_TRUE(first->sawPending);
    EXPECT_FALSE(second->sawPending) << "a taken press no longer shows as pressed";
    EXPECT_TRUE(Input::GetKeyDown(Key::Escape)) << "the key itself still reads as pressed";
    log.clear();
    game.Step();
    EXPECT_EQ(log, (std::vector<bool>{false, false})) << "nothing is left for the next frame";
    log.clear();
    game.PressBack();
    EXPECT_EQ(log, (std::vector<bool>{true, false})) << "the next press is new";
}

// SDL events through the backend's translation, without a window.
class SdlEvents : public ::testing::Test {
protected:
    // The state is new for each test, but Input is static and would keep touches and keys from the
    // test before. The sizes are filled in by hand, as there is no window to supply them.
    SdlEvents() {
        Input::Reset();
        state.windowWidth = 540;
        state.windowHeight = 960;
        state.drawableWidth = 1080;  // a high-DPI screen: two pixels per window unit
        state.drawableHeight = 1920;
    }
    // The returned flags describe this one event, because the record starts empty on each call.
    // What must be remembered between events stays in `state`, and touches and keys go to Input,
    // where the tests read them after the next BeginFrame.
    AppEvents Feed(const SDL_Event& e) {
        AppEvents events;
        TranslateSdlEvent(e, state, events);
        return events;
    }
    // SDL_Event is a union, so the coordinates must go into the member that fits the type. The
    // zeroed `which` marks a real mouse; a test for a made-up event overwrites it.
    static SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        return e;
    }
    // The zeroed repeat field makes this a first press, not one repeated by a held key.
    static SDL_Event Key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 with y going down. The device
    // id only has to differ from SDL_MOUSE_TOUCHID, which marks fingers made from mouse events.
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 3;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    // Kept across Feed calls within a test, so later events are judged by earlier ones, such as a
    // restore while still hidden.
    SdlInputState state;
};

TEST_F(SdlEvents, TheLeftMouseButtonIsTouchZeroInScreenPixels) {
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, 100, 60));
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // Window point (100, 60) doubles to (200, 120). SDL counts y from the top and Input from the
    // bottom, so y becomes 1920 - 120 = 1800.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{200, 1920 - 120}))
        << "y flipped, scaled to pixels";
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Feed(Mouse(SDL_MOUSEMOTION, 110, 60));
    Input::BeginFrame(0.1f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::mousePosition(), (Vector2{220, 1800}));
    Feed(Mouse(SDL_MOUSEBUTTONUP, 110, 60));
    Input::BeginFrame(0.2f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Feed(Mouse(SDL_MOUSEMOTION, 10, 10));
    Input::BeginFrame(0.3f);
    EXPECT_EQ(Input::touchCount(), 0) << "moving without a button is no touch";
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    Input::BeginFrame(0.4f);
    EXPECT_EQ(Input::touchCount(), 0) << "only the left button touches";
    // Input counts the right button as 1, unlike SDL's own button number.
    EXPECT_TRUE(Input::GetMouseButton(1));
}

TEST_F(SdlEvents, EscapeIsTheBackKeyAndF11AsksForFullscreen) {
    Feed(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    Feed(Key(SDL_KEYDOWN, SDLK_t));
    Input::BeginFrame(0);
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_TRUE(Input::GetKeyDown(Key::T));
    Feed(Key(SDL_KEYDOWN, SDLK_F11));
    // The request is set in the state as soon as the event is translated, with no BeginFrame in
    // between, unlike the keys above.
    EXPECT_TRUE(state.toggleFullscreen);
    // Android's back button arrives as this key code, so it shares one path with Escape on a
    // desktop.
    EXPECT_EQ(TranslateSdlKey(SDLK_AC_BACK), Key::Escape);
    EXPECT_EQ(TranslateSdlKey(SDLK_5), Key::Num5);
}

// A desktop idle game keeps running while another window has the focus: only minimising or
// hiding the window sends it to the background.
TEST_F(SdlEvents, MinimiseAndHidePauseAndResumeOncePerChangeFocusDoesNot) {
    EXPECT_FALSE(Feed(Window(SDL_WINDOWEVENT_FOCUS_LOST)).pause) << "an unfocused game keeps running";
    // Minimised and hidden are two conditions, and the game is in the background while either
    // holds. Minimising pauses, hiding adds nothing, restoring lifts only the first, and showing
    // lifts the last one and resumes.
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_MINIMIZED)).pause);
    EXPECT_FALSE(Feed(Window(SDL_WINDOWEVENT_HIDDEN)).pause) << "already in the background";
    EXPECT_FALSE(Feed(Window(SDL_WINDOWEVENT_RESTORED)).resume) << "still hidden";
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_SHOWN)).resume);
    EXPECT_FALSE(Feed(Window(SDL_WINDOWEVENT_FOCUS_GAINED)).resume) << "focus never paused it";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Feed(quit).quit);
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_CLOSE)).quit);
}

TEST_F(SdlEvents, TouchScreenFingersAreTouchesBesideTheMouse) {
    // The finger id is larger than 32 bits can hold, so it could not serve as a touch id
    // unchanged. The position works out as 0.5 * 1080 = 540 and (1 - 0.25) * 1920 = 1440.
    Feed(Finger(SDL_FINGERDOWN, 1234567890123, 0.5f, 0.25f));
    // The same spot in window units, 0.5 * 540 and 0.25 * 960, as SDL sends it when it imitates a
    // mouse from a finger. Let through, it would add touch 0.
    SDL_Event synthetic = Mouse(SDL_MOUSEBUTTONDOWN, 270, 240);
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    Feed(synthetic);
    // The opposite case, a finger imitated from the mouse, told apart by its device id alone.
    SDL_Event fromMouse = Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f);
    fromMouse.tfinger.touchId = SDL_MOUSE_TOUCHID;
    Feed(fromMouse);
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 1)
        << "events SDL makes up between mouse and fingers are no second touch";
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1)
        << "the first finger is touch 1, whatever SDL calls it";
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{540, 1440}));
}

TEST_F(SdlEvents, FingersGetTheSmallestFreeTouchIds) {
    Feed(Finger(SDL_FINGERDOWN, 70, 0.1f, 0.1f));
    Feed(Finger(SDL_FINGERDOWN, 71, 0.9f, 0.9f));
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    Feed(Finger(SDL_FINGERMOTION, 71, 0.8f, 0.9f));
    Feed(Finger(SDL_FINGERUP, 70, 0.1f, 0.1f));
    Feed(Finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f));  // never went down here
    Input::BeginFrame(0.1f);
    EXPECT_EQ(Input::FindTouch(1)->phase, TouchPhase::Ended);
    EXPECT_EQ(Input::FindTouch(2)->phase, TouchPhase::Moved);
    // From 0.9 to 0.8 of a width of 1080 is 108 pixels to the left.
    EXPECT_EQ(Input::FindTouch(2)->deltaPosition, (Vector2{-108, 0}));
    // Touch 1 ended in the frame before, so its id is free again. Finger 71 is still down and
    // keeps id 2, so ids never shift under a held finger.
    Feed(Finger(SDL_FINGERDOWN, 72, 0.5f, 0.5f));
    Input::BeginFrame(0.2f);
    ASSERT_NE(Input::FindTouch(1), nullptr) << "a third finger reuses the free id";
    EXPECT_EQ(Input::FindTouch(1)->phase, TouchPhase::Began);
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(SdlEvents, LosingFocusCancelsWhatIsHeld) {
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, 100, 60));
    Feed(Finger(SDL_FINGERDOWN, 70, 0.5f, 0.5f));
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 2);
    Feed(Window(SDL_WINDOWEVENT_FOCUS_LOST));  // the releases happen elsewhere, unheard
    Input::BeginFrame(0.1f);
    // Cancelled touches stay listed for one frame, like ended ones, so that their users can notice
    // the end.
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::FindTouch(0)->phase, TouchPhase::Canceled);
    EXPECT_EQ(Input::FindTouch(1)->phase, TouchPhase::Canceled);
    EXPECT_FALSE(Input::GetMouseButton(0));
    Feed(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, 100, 60));
    // Finger 70 never reported its release. Getting id 1 here shows that losing focus also dropped
    // the finger's claim on it; otherwise this one would be touch 2.
    Feed(Finger(SDL_FINGERDOWN, 80, 0.5f, 0.5f));
    Input::BeginFrame(0.2f);
    ASSERT_NE(Input::FindTouch(0), nullptr);
    EXPECT_EQ(Input::FindTouch(0)->phase, TouchPhase::Began) << "the next click is a click again";
    ASSERT_NE(Input::FindTouch(1), nullptr) << "and the next finger is touch 1 again";
    EXPECT_EQ(Input::FindTouch(1)->phase, TouchPhase::Began);
}

TEST_F(SdlEvents, TheWheelScrollsWhereTheMouseIs) {
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.preciseY = 1.5f;
    w.wheel.preciseX = -0.25f;
    w.wheel.mouseX = 100;
    w.wheel.mouseY = 60;
    Feed(w);
    // The same event is reused with new values. A flipped -1 counts as +1, so together with the
    // first turn the sum is 1.5 + 1 = 2.5.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // "natural" scrolling reports the turn reversed
    w.wheel.preciseY = -1;
    w.wheel.preciseX = 0;
    Feed(w);
    Input::BeginFrame(0);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{-0.25f, 2.5f}));
    // No motion event was sent: the position comes from the wheel event itself, scaled and flipped
    // like a click.
    EXPECT_EQ(Input::mousePosition(), (Vector2{200, 1800}));
    EXPECT_EQ(Input::touchCount(), 0) << "the wheel is no touch";
}

}  // namespace
}  // namespace km
