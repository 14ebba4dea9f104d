#pragma once
// Pointer events from the event system to UI components. The event system hands a pointer
// to the top-most raycast target under it and then to the nearest component above that
// target (itself included) that handles pointers; a handler that is not interactable gets
// nothing, and the tap stops there.

#include <functional>
#include <vector>

#include "engine/Math.h"

namespace km {

struct PointerEvent {
    int pointerId = 0;
    Vector2 position;  // screen pixels, origin bottom-left
};

class IPointerHandler {
public:
    virtual ~IPointerHandler() = default;
    virtual bool IsInteractable() const { return true; }
    virtual void OnPointerDown(const PointerEvent&) {}
    // Always delivered to the handler that got the down, wherever the pointer went.
    virtual void OnPointerUp(const PointerEvent&) {}
    // Released over the same handler it went down on.
    virtual void OnPointerClick(const PointerEvent&) {}
};

// A list of listeners. Listeners added or removed while it runs take effect next time.
class UiEvent {
public:
    int AddListener(std::function<void()> f) {
        listeners_.push_back({++nextId_, std::move(f)});
        return nextId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void Invoke() const {
        auto copy = listeners_;
        for (auto& e : copy) e.f();
    }

private:
    struct Entry {
        int id;
        std::function<void()> f;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 0;
};

}  // namespace km
