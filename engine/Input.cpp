/*
 * Collects raw input in a queue and turns it once per frame into a stable picture that game code
 * can poll. The feeding calls only append to queue_; BeginFrame ages last frame's touches, clears
 * the one-frame flags, applies the queue in arrival order, updates drags and copies states_ into
 * touches_, the list readers see. All state is static and no lock guards it, so feeding, reading
 * and BeginFrame belong on one thread.
 */
#include "engine/Input.h"

#include <algorithm>

namespace km {

void Input::PointerDown(int id, Vector2 p) {
    queue_.push_back({RawEvent::Down, id, p, true, Key::Unknown});
}
void Input::PointerMove(int id, Vector2 p) {
    queue_.push_back({RawEvent::Move, id, p, false, Key::Unknown});
}
void Input::PointerUp(int id, Vector2 p, bool canceled) {
    queue_.push_back({canceled ? RawEvent::Cancel : RawEvent::Up, id, p, false, Key::Unknown});
}
void Input::MouseMove(Vector2 p) {
    queue_.push_back({RawEvent::Mouse, 0, p, false, Key::Unknown});
}
void Input::MouseButton(int b, bool down) {
    queue_.push_back({RawEvent::Button, b, {}, down, Key::Unknown});
}
void Input::MouseWheel(Vector2 notches) {
    queue_.push_back({RawEvent::Wheel, 0, notches, false, Key::Unknown});
}
void Input::KeyEvent(Key k, bool down) {
    queue_.push_back({RawEvent::KeyPress, 0, {}, down, k});
}

// The pointer goes into touches_, which the next BeginFrame rebuilds, so keep the id across frames
// rather than the pointer.
const Touch* Input::FindTouch(int id) {
    for (const Touch& t : touches_)
        if (t.fingerId == id) return &t;
    return nullptr;
}

bool Input::ConsumeBack() {
    if (!BackPressed()) return false;
    // keysDown_ is untouched, so GetKeyDown(Key::Escape) still reports the press; only BackPressed
    // and ConsumeBack turn false.
    backConsumed_ = true;
    return true;
}

float Input::dragThreshold() {
    if (dragThresholdOverride_ > 0) return dragThresholdOverride_;
    float shorter = static_cast<float>(std::min(Screen::width(), Screen::height()));
    // A shorter side of 1080 gives 1080 * 0.012 = 12.96 pixels, while 540 gives 6.48 and is raised
    // to 8.
    return std::max(8.0f, shorter * 0.012f);
}

void Input::SetTouchOverUi(int id, bool over) {
    // Both lists are written: touches_ for readers in this frame, states_ because the next
    // BeginFrame rebuilds touches_ from it.
    for (auto& s : states_)
        if (s.touch.fingerId == id) s.touch.overUi = over;
    for (auto& t : touches_)
        if (t.fingerId == id) t.overUi = over;
}

void Input::Reset() {
    queue_.clear();
    states_.clear();
    touches_.clear();
    mouse_ = {};
    scroll_ = {};
    scrollOverUi_ = false;
    backConsumed_ = false;
    dragThresholdOverride_ = 0;
    std::fill(std::begin(buttons_), std::end(buttons_), false);
    std::fill(std::begin(buttonsDown_), std::end(buttonsDown_), false);
    std::fill(std::begin(buttonsUp_), std::end(buttonsUp_), false);
    std::fill(std::begin(keys_), std::end(keys_), false);
    std::fill(std::begin(keysDown_), std::end(keysDown_), false);
    std::fill(std::begin(keysUp_), std::end(keysUp_), false);
}

void Input::BeginFrame(float now) {
    // Touches that ended last frame are gone; the rest start the frame stationary.
    std::erase_if(states_, [](const TouchState& s) {
        return s.touch.phase == TouchPhase::Ended || s.touch.phase == TouchPhase::Canceled;
    });
    // dragging, pressPosition and overUi are kept, as they belong to the whole press.
    for (auto& s : states_) {
        s.touch.phase = TouchPhase::Stationary;
        s.touch.deltaPosition = {};
        s.touch.dragStarted = false;
    }
    std::fill(std::begin(buttonsDown_), std::end(buttonsDown_), false);
    std::fill(std::begin(buttonsUp_), std::end(buttonsUp_), false);
    std::fill(std::begin(keysDown_), std::end(keysDown_), false);
    std::fill(std::begin(keysUp_), std::end(keysUp_), false);
    scroll_ = {};
    scrollOverUi_ = false;
    backConsumed_ = false;

    auto find = [](int id) {
        return std::find_if(states_.begin(), states_.end(),
                            [id](auto& s) { return s.touch.fingerId == id; });
    };
    for (const RawEvent& e : queue_) {
        switch (e.kind) {
            case RawEvent::Down: {
                auto it = find(e.id);
                if (it != states_.end() && it->touch.phase != TouchPhase::Ended)
                    break;  // already down
                TouchState s;
                s.touch.fingerId = e.id;
                s.touch.phase = TouchPhase::Began;
                s.touch.position = s.touch.pressPosition = e.position;
                s.lastChange = now;
                // An entry found here ended earlier in this same queue; reusing it keeps one touch
                // per id.
                if (it != states_.end())
                    *it = s;
                else
                    states_.push_back(s);
                break;
            }
            case RawEvent::Move: {
                auto it = find(e.id);
                if (it == states_.end()) break;
                Touch& t = it->touch;
                if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) break;
                // Several moves in a frame add up: x going from 10 to 14 and then 20 gives 4 + 6 =
                // 10. A touch that began in this frame stays Began.
                t.deltaPosition += e.position - t.position;
                t.position = e.position;
                if (t.phase == TouchPhase::Stationary) t.phase = TouchPhase::Moved;
                t.deltaTime = now - it->lastChange;
                it->lastChange = now;
                break;
            }
            case RawEvent::Up:
            case RawEvent::Cancel: {
                auto it = find(e.id);
                if (it == states_.end()) break;
                Touch& t = it->touch;
                if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) break;
                t.deltaPosition += e.position - t.position;
                t.position = e.position;
                // The touch stays listed for this frame so readers can see how it ended.
                t.phase = e.kind == RawEvent::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                t.deltaTime = now - it->lastChange;
                break;
            }
            case RawEvent::Mouse:
                mouse_ = e.position;
                break;
            case RawEvent::Button:
                if (e.id < 0 || e.id >= 3) break;
                // Edges are set only when the held state changes, so a repeated down is ignored. A
                // press and release in one frame set both edges and leave the button up.
                if (e.down && !buttons_[e.id]) buttonsDown_[e.id] = true;
                if (!e.down && buttons_[e.id]) buttonsUp_[e.id] = true;
                buttons_[e.id] = e.down;
                break;
            case RawEvent::Wheel:
                scroll_ += e.position;
                break;
            case RawEvent::KeyPress: {
                size_t k = Index(e.key);
                if (e.down && !keys_[k]) keysDown_[k] = true;
                if (!e.down && keys_[k]) keysUp_[k] = true;
                keys_[k] = e.down;
                break;
            }
        }
    }
    queue_.clear();
    // Drag flags must be settled before the states are copied for readers. Ended touches are
    // checked too, so a fast swipe released in the same frame still counts as a drag.
    UpdateDrags();
    touches_.clear();
    for (auto& s : states_) touches_.push_back(s.touch);
}

void Input::UpdateDrags() {
    // Measured from the press, not summed per frame: a finger that creeps is as much a drag
    // as one that jumps.
    float threshold = dragThreshold();
    for (auto& s : states_) {
        Touch& t = s.touch;
        if (t.dragging) continue;
        // Squared lengths avoid a square root: with a threshold of 8, an offset of (5, 6) gives 61
        // < 64 and is no drag, while (6, 6) gives 72 and is one.
        if ((t.position - t.pressPosition).SqrMagnitude() >= threshold * threshold) {
            t.dragging = true;
            t.dragStarted = true;
        }
    }
}

}  // namespace km
