// Input as the game reads it: touch phases from a scripted touch, and SDL events mapped to
// touches, keys and application events.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/sdl/SdlBackend.h"

namespace km {
namespace {

// Records the touch phases every frame.
class TouchProbe : public Component {
public:
    std::vector<std::pair<TouchPhase, Touch>> seen;
    void Update() override {
        for (const Touch& t : Input::touches()) seen.push_back({t.phase, t});
    }
};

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
    EXPECT_NEAR(probe->seen[2].second.deltaTime, 2.0f / 60.0f, 1e-4) << "time since the touch last changed";
    EXPECT_EQ(probe->seen[3].first, TouchPhase::Ended);
    EXPECT_EQ(probe->seen[3].second.position, (Vector2{112, 231}));
    EXPECT_EQ(Input::touchCount(), 0) << "an ended touch is gone the next frame";
}

// SDL events through the backend's translation, without a window.
class SdlEvents : public ::testing::Test {
protected:
    SdlEvents() {
        Input::Reset();
        state.windowWidth = 540;
        state.windowHeight = 960;
        state.drawableWidth = 1080;  // a high-DPI screen: two pixels per window unit
        state.drawableHeight = 1920;
    }
    AppEvents Feed(const SDL_Event& e) {
        AppEvents events;
        TranslateSdlEvent(e, state, events);
        return events;
    }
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
    static SDL_Event Key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        return e;
    }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    SdlInputState state;
};

TEST_F(SdlEvents, TheLeftMouseButtonIsTouchZeroInScreenPixels) {
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, 100, 60));
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{200, 1920 - 120})) << "y flipped, scaled to pixels";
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
    EXPECT_TRUE(Input::GetMouseButton(1));
}

TEST_F(SdlEvents, EscapeIsTheBackKeyAndF11AsksForFullscreen) {
    Feed(Key(SDL_KEYDOWN, SDLK_ESCAPE));
    Feed(Key(SDL_KEYDOWN, SDLK_t));
    Input::BeginFrame(0);
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_TRUE(Input::GetKeyDown(Key::T));
    Feed(Key(SDL_KEYDOWN, SDLK_F11));
    EXPECT_TRUE(state.toggleFullscreen);
    EXPECT_EQ(TranslateSdlKey(SDLK_AC_BACK), Key::Escape);
    EXPECT_EQ(TranslateSdlKey(SDLK_5), Key::Num5);
}

TEST_F(SdlEvents, FocusAndMinimisePauseAndResumeOncePerChange) {
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_FOCUS_LOST)).pause);
    AppEvents again = Feed(Window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_FALSE(again.pause) << "already paused";
    EXPECT_FALSE(Feed(Window(SDL_WINDOWEVENT_RESTORED)).resume) << "still without focus";
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_FOCUS_GAINED)).resume);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Feed(quit).quit);
    EXPECT_TRUE(Feed(Window(SDL_WINDOWEVENT_CLOSE)).quit);
}

TEST_F(SdlEvents, TouchScreenFingersAreTouchesBesideTheMouse) {
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    Feed(f);
    SDL_Event synthetic = Mouse(SDL_MOUSEBUTTONDOWN, 270, 240);
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    Feed(synthetic);
    Input::BeginFrame(0);
    ASSERT_EQ(Input::touchCount(), 1) << "the mouse event SDL makes from a finger is not a second touch";
    EXPECT_EQ(Input::GetTouch(0).fingerId, 8);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{540, 1440}));
}

}  // namespace
}  // namespace km
