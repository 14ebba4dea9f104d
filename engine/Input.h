#pragma once
// Player input as the game reads it: touches, the mouse, the wheel and keys. Screen
// coordinates are pixels with the origin at the bottom-left corner and y pointing up, like
// world space, so a camera converts them without flipping. On desktop the left mouse button
// acts as touch 0; a touch screen's fingers are touches 1, 2, ...
// Backends and scripted tests feed raw events; Input::BeginFrame turns them into this
// frame's phases.
//
// A press becomes a drag once it has moved the drag threshold away from where it went down,
// and stays one until it is released; the UI event system then no longer clicks it. World
// components (the workshop column's scroller) read the same drag and wheel data here, and
// whether the UI took the pointer (`overUi`, `scrollOverUi`), so a drag that began on a
// window does not also scroll the world behind it.

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace km {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{};
    Vector2 deltaPosition{};   // movement in this frame
    float deltaTime = 0;       // seconds since this touch last changed
    Vector2 pressPosition{};   // where it went down
    bool dragging = false;     // moved past the drag threshold since it went down
    bool dragStarted = false;  // ...and did so in this frame
    // Went down over a UI element that catches pointers. Set by the UI event system at its
    // step of the frame, so it reads false in FixedUpdate and when no event system runs.
    bool overUi = false;
};

// clang-format off
enum class Key : uint8_t {
    Unknown, Escape, Return, Space, Backspace, Tab, Left, Right, Up, Down,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Count
};
// clang-format on

class Input {
public:
    static int touchCount() { return static_cast<int>(touches_.size()); }
    static const Touch& GetTouch(int i) { return touches_[static_cast<size_t>(i)]; }
    static const std::vector<Touch>& touches() { return touches_; }
    // The touch with this id in this frame, or null.
    static const Touch* FindTouch(int fingerId);
    static Vector2 mousePosition() { return mouse_; }
    static bool GetMouseButton(int b) { return b >= 0 && b < 3 && buttons_[b]; }
    static bool GetMouseButtonDown(int b) { return b >= 0 && b < 3 && buttonsDown_[b]; }
    static bool GetMouseButtonUp(int b) { return b >= 0 && b < 3 && buttonsUp_[b]; }
    static bool GetKey(Key k) { return keys_[Index(k)]; }
    static bool GetKeyDown(Key k) { return keysDown_[Index(k)]; }
    static bool GetKeyUp(Key k) { return keysUp_[Index(k)]; }

    // The wheel's turn in this frame, in notches (fractions on smooth wheels and touch pads):
    // y > 0 turned away from the player ("scroll up"), x > 0 to the right.
    static Vector2 mouseScrollDelta() { return scroll_; }
    // The wheel turned over a UI element this frame (set by the event system, which hands
    // the turn to the nearest scroll view under the mouse); the world should leave it alone.
    static bool scrollOverUi() { return scrollOverUi_; }

    // The device's back key (Escape on desktop). One press is handled once: the first asker
    // in the frame takes it with ConsumeBack (true once per press); BackPressed only looks,
    // and reads false once the press has been taken.
    static bool BackPressed() { return GetKeyDown(Key::Escape) && !backConsumed_; }
    static bool ConsumeBack();

    // Pixels a press may travel before it becomes a drag. By default a small fraction of the
    // screen's shorter side (a finger is about as wide on every phone), at least 8 pixels;
    // a positive value set here replaces that.
    static float dragThreshold();
    static void SetDragThreshold(float pixels) { dragThresholdOverride_ = pixels; }

    // ---- raw events, queued until the next BeginFrame ----
    static void PointerDown(int id, Vector2 position);
    static void PointerMove(int id, Vector2 position);
    static void PointerUp(int id, Vector2 position, bool canceled = false);
    static void MouseMove(Vector2 position);
    static void MouseButton(int button, bool down);
    static void MouseWheel(Vector2 notches);
    static void KeyEvent(Key k, bool down);

    // ---- written by the UI event system during its step ----
    static void SetTouchOverUi(int fingerId, bool over);
    static void SetScrollOverUi(bool over) { scrollOverUi_ = over; }

    // Frame step 1: ends the previous frame's phases and applies the queued events.
    static void BeginFrame(float now);
    static void Reset();

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    static void UpdateDrags();
    struct RawEvent {
        enum Kind { Down, Move, Up, Cancel, Mouse, Button, Wheel, KeyPress } kind;
        int id;
        Vector2 position;
        bool down;
        Key key;
    };
    struct TouchState {
        Touch touch;
        float lastChange = 0;
    };
    static inline std::vector<RawEvent> queue_;
    static inline std::vector<TouchState> states_;
    static inline std::vector<Touch> touches_;
    static inline Vector2 mouse_{};
    static inline Vector2 scroll_{};
    static inline bool scrollOverUi_ = false;
    static inline bool backConsumed_ = false;
    static inline float dragThresholdOverride_ = 0;
    static inline bool buttons_[3]{}, buttonsDown_[3]{}, buttonsUp_[3]{};
    static inline bool keys_[static_cast<size_t>(Key::Count)]{};
    static inline bool keysDown_[static_cast<size_t>(Key::Count)]{};
    static inline bool keysUp_[static_cast<size_t>(Key::Count)]{};
};

// The drawable size of the screen or window in pixels, kept by the backend.
class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    static void SetSize(int w, int h) {
        width_ = w;
        height_ = h;
    }

private:
    static inline int width_ = 540, height_ = 960;
};

}  // namespace km
