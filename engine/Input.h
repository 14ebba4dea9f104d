#pragma once
// Player input as the game reads it: touches, the mouse and keys. Screen coordinates are
// pixels with the origin at the bottom-left corner and y pointing up, like world space, so a
// camera converts them without flipping. On desktop the left mouse button acts as touch 0.
// Backends and scripted tests feed raw events; Input::BeginFrame turns them into this
// frame's phases.

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace km {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{};
    Vector2 deltaPosition{};
    float deltaTime = 0;  // seconds since this touch last changed
};

enum class Key : uint8_t {
    Unknown, Escape, Return, Space, Backspace, Tab, Left, Right, Up, Down, F1, F2, F3, F4, F5, F6, F7, F8,
    F9, F10, F11, F12, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Count
};

class Input {
public:
    static int touchCount() { return static_cast<int>(touches_.size()); }
    static const Touch& GetTouch(int i) { return touches_[static_cast<size_t>(i)]; }
    static const std::vector<Touch>& touches() { return touches_; }
    static Vector2 mousePosition() { return mouse_; }
    static bool GetMouseButton(int b) { return b >= 0 && b < 3 && buttons_[b]; }
    static bool GetMouseButtonDown(int b) { return b >= 0 && b < 3 && buttonsDown_[b]; }
    static bool GetMouseButtonUp(int b) { return b >= 0 && b < 3 && buttonsUp_[b]; }
    static bool GetKey(Key k) { return keys_[Index(k)]; }
    static bool GetKeyDown(Key k) { return keysDown_[Index(k)]; }
    static bool GetKeyUp(Key k) { return keysUp_[Index(k)]; }
    // The device's back key (Escape on desktop).
    static bool BackPressed() { return GetKeyDown(Key::Escape); }

    // ---- raw events, queued until the next BeginFrame ----
    static void PointerDown(int id, Vector2 position);
    static void PointerMove(int id, Vector2 position);
    static void PointerUp(int id, Vector2 position, bool canceled = false);
    static void MouseMove(Vector2 position);
    static void MouseButton(int button, bool down);
    static void KeyEvent(Key k, bool down);

    // Frame step 1: ends the previous frame's phases and applies the queued events.
    static void BeginFrame(float now);
    static void Reset();

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    struct RawEvent {
        enum Kind { Down, Move, Up, Cancel, Mouse, Button, KeyPress } kind;
        int id;
        Vector2 position;
        bool down;
        Key key;
    };
    struct TouchState {
        Touch touch;
        float lastChange = 0;
        bool movedThisFrame = false;
    };
    static inline std::vector<RawEvent> queue_;
    static inline std::vector<TouchState> states_;
    static inline std::vector<Touch> touches_;
    static inline Vector2 mouse_{};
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
    static void SetSize(int w, int h) { width_ = w; height_ = h; }

private:
    static inline int width_ = 540, height_ = 960;
};

}  // namespace km
