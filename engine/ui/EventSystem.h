#pragma once
// Hands pointers (touches; on desktop the mouse is touch 0) to UI elements, once per frame at
// the UI-event step. A pointer that goes down is given to the top-most raycast target under
// it, across overlay canvases (highest order first) and then world canvases (by camera depth
// and sorting); the nearest pointer handler at or above that target receives down, up and
// click. Put one in the scene; it installs itself into the running engine.

#include <map>
#include <vector>

#include "engine/Backend.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Graphic;
class Scene;
struct Touch;

class EventSystem : public Component, public IFrameSystem {
public:
    KM_COMPONENT(EventSystem)
    static EventSystem* Current() { return current_; }

    // The top-most raycast target under a screen point in `scene`, or null.
    static Graphic* Raycast(Scene& scene, Vector2 screenPoint);
    // Whether a pointer is down on, or a point lies over, a UI element that catches pointers.
    bool IsPointerOverUi(Vector2 screenPoint) const;

    void Awake() override;
    void OnDestroy() override;
    void DispatchUiEvents() override;

private:
    void Press(const Touch& t);
    void Release(const Touch& t, bool canceled);
    Component* HandlerAt(Vector2 screenPoint) const;

    static inline EventSystem* current_ = nullptr;
    std::map<int, Ref<Component>> pressed_;  // pointer id -> handler that got the down
    class Engine* engine_ = nullptr;
};

}  // namespace km
