#pragma once
// Hands pointers (touches; on desktop the mouse is touch 0) and the mouse wheel to UI
// elements, once per frame at the UI-event step. A pointer that goes down is given to the
// top-most raycast target under it, across overlay canvases (highest order first) and then
// world canvases (by camera depth and sorting); the nearest handlers at or above that target
// receive press, release and click (IPointerHandler) and the drag (IDragHandler), and the
// wheel goes to the nearest IScrollHandler under the mouse (see Pointer.h). It also tells
// Input which touches and wheel turns the UI took, for world components to leave alone.
// Put one in the scene; it installs itself into the running engine.

#include <map>
#include <memory>
#include <vector>

#include "engine/Backend.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Camera;
class Graphic;
class GameObject;
class Scene;
struct Touch;
struct PointerEvent;

// Raycasts at many points of one unchanged screen, as a reader of the whole screen makes:
// the canvases in hit order, the cameras and each canvas's placed graphics are gathered
// once, on first need, instead of at every point. Answers are EventSystem::Raycast's as long
// as nothing moves, appears or changes in between; keep one no longer than that.
class ScreenRaycaster {
public:
    explicit ScreenRaycaster(Scene& scene);
    ~ScreenRaycaster();
    ScreenRaycaster(const ScreenRaycaster&) = delete;
    ScreenRaycaster& operator=(const ScreenRaycaster&) = delete;

    Graphic* Raycast(Vector2 screenPoint, const Camera** camera = nullptr);

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

class EventSystem : public Component, public IFrameSystem {
public:
    KM_COMPONENT(EventSystem)
    // The event system of the running scene, or null. Set in Awake and cleared in OnDestroy,
    // which the scene runs for every awoken component before freeing it (its own teardown
    // included), so the pointer never outlives the component.
    static EventSystem* Current() { return current_; }

    // The top-most raycast target under a screen point in `scene`, or null; `camera` (when
    // given) receives the camera through which a world canvas was hit, null for overlays.
    static Graphic* Raycast(Scene& scene, Vector2 screenPoint, const Camera** camera = nullptr);
    // Whether a pointer is down on, or a point lies over, a UI element that catches pointers.
    bool IsPointerOverUi(Vector2 screenPoint) const;
    // A screen point in the own space of a UI element (origin at its pivot, canvas units);
    // world canvases need the camera that shows them (PointerEvent::camera). False when the
    // element has no canvas or the mapping is degenerate.
    static bool ScreenToLocal(GameObject& element, Vector2 screenPoint, const Camera* camera,
                              Vector2& local);

    void Awake() override;
    void OnDestroy() override;
    void DispatchUiEvents() override;

private:
    struct PointerState {
        Ref<Component> press;  // got the down; cleared once released or taken over by a drag
        std::vector<Ref<Component>>
            chain;            // the drag handlers above the pressed element, nearest first
        Ref<Component> drag;  // the one that took the drag
        Ref<Camera> camera;   // through which the press hit a world canvas
        bool dragging = false;
    };
    void Dispatch(const Touch& t);
    void Press(const Touch& t);
    void BeginDrag(PointerState& p, const Touch& t);
    void Release(PointerState& p, const Touch& t, bool canceled);
    void Scroll(Vector2 delta);
    PointerEvent EventFor(const PointerState& p, const Touch& t) const;

    static inline EventSystem* current_ = nullptr;
    std::map<int, PointerState> pointers_;  // pointer id -> what its press reached
    class Engine* engine_ = nullptr;
};

}  // namespace km
