#pragma once
// Pointer events from the event system to UI components. The event system hands a pointer
// to the top-most raycast target under it and then, for each kind of event, to the nearest
// component above that target (itself included) that handles that kind:
//   - press, release and click go to the nearest IPointerHandler; one that is not
//     interactable gets nothing, and the tap stops there;
//   - drags go to the nearest IDragHandler that wants a drag in the direction it set off,
//     which may be another component than the one pressed (a button inside a scroll view:
//     the button takes the tap, the view the drag); every drag handler above the press hears
//     of the press first;
//   - the wheel goes to the nearest IScrollHandler under the mouse.
// Once a press has become a drag it no longer clicks: a pressed handler other than the drag
// handler gets its release at once, and no click follows.

#include <functional>
#include <vector>

#include "engine/Math.h"

namespace km {

class Camera;

struct PointerEvent {
    int pointerId = 0;
    Vector2 position;  // screen pixels, origin bottom-left
    Vector2 delta{};   // movement since the previous event of this pointer
    Vector2 pressPosition{};
    Vector2 scrollDelta{};  // wheel notches (scroll events only), y > 0 away from the player
    // The camera through which the pressed element was hit; null on overlay canvases. Needed
    // to turn screen pixels into an element's own units (EventSystem::ScreenToLocal).
    const Camera* camera = nullptr;
    bool dragging = false;  // the press has become a drag
};

class IPointerHandler {
public:
    virtual ~IPointerHandler() = default;
    virtual bool IsInteractable() const { return true; }
    virtual void OnPointerDown(const PointerEvent&) {}
    // Always delivered to the handler that got the down, wherever the pointer went; early,
    // when the press turns into a drag that another handler takes.
    virtual void OnPointerUp(const PointerEvent&) {}
    // Released over the same handler it went down on, without having become a drag.
    virtual void OnPointerClick(const PointerEvent&) {}
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    // At the press, before anyone knows whether it will be a drag (a scroll view stops
    // sliding under a finger that touches it).
    virtual void OnInitializePotentialDrag(const PointerEvent&) {}
    // Whether it takes a drag that set off in `direction` (screen pixels since the press).
    // A handler that declines leaves the drag to the next one above it, so a vertical drag on
    // a sideways pager inside a list scrolls the list.
    virtual bool WantsDrag(Vector2 /*direction*/) const { return true; }
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    // On release or cancel, also when the pointer left the handler.
    virtual void OnEndDrag(const PointerEvent&) {}
};

class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEvent&) {}
};

// A list of listeners taking the event's values. Listeners added or removed while it runs
// take effect next time.
template <class... Args>
class UiEventOf {
public:
    int AddListener(std::function<void(Args...)> f) {
        listeners_.push_back({++nextId_, std::move(f)});
        return nextId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void Invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& e : copy) e.f(args...);
    }

private:
    struct Entry {
        int id;
        std::function<void(Args...)> f;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 0;
};

using UiEvent = UiEventOf<>;

}  // namespace km
