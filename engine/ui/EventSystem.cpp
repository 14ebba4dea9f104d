/*
 * Finds the top-most UI graphic under a screen point and turns touches and wheel movement into
 * handler calls. DispatchUiEvents feeds each touch to Dispatch, which presses, drags and releases
 * in that order, then cancels pointers that vanished and handles the wheel last. What a press
 * found is kept in pointers_ by finger id, so later phases reach the same components wherever the
 * pointer has moved; a new raycast on release only decides whether it was a click. Hit tests go
 * through ScreenRaycaster, which gathers canvases up front and their graphics on first use.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(EventSystem);

namespace {

// A negative width means no clipping at all, while a width of zero rejects every point. The far
// edges are exclusive: x = 10 with width 5 accepts 10 up to, but not including, 15.
bool InClip(const ClipRect& c, Vector2 p) {
    if (c.width < 0) return true;
    return p.x >= static_cast<float>(c.x) && p.x < static_cast<float>(c.x + c.width) &&
           p.y >= static_cast<float>(c.y) && p.y < static_cast<float>(c.y + c.height);
}

// A fading window's group lets pointers through to what lies below it.
bool GroupsBlockRaycasts(const GameObject* g) {
    for (; g; g = g->parent()) {
        if (auto* group = g->GetComponent<CanvasGroup>();
            group && group->enabled() && !group->blocksRaycasts())
            return false;
        // Checked after the group, so a CanvasGroup on the canvas's own object still counts while
        // groups above the canvas do not.
        if (g->GetComponent<Canvas>()) break;
    }
    return true;
}

// A placed graphic that can take a pointer, with the map from the screen into its own space.
struct Target {
    Graphic* graphic;
    Affine2 fromScreen;
    Rect rect;
    // Stays in screen pixels, unlike rect, so it is tested against the point before fromScreen is
    // applied.
    ClipRect clip;
};

// The targets among `placed`, in the same (drawing) order: what every hit test through them
// would otherwise sort out and invert again at each point.
void TargetsOf(const std::vector<Canvas::Placed>& placed, std::vector<Target>& out) {
    for (const Canvas::Placed& e : placed) {
        if (!e.graphic->raycastTarget()) continue;
        Affine2 inv;
        // A map that cannot be inverted, such as one with a zero scale, covers no area on screen,
        // so the graphic cannot be hit.
        if (!e.toScreen.Invert(inv)) continue;
        out.push_back({e.graphic, inv, e.rect, e.clip});
    }
}

// Walks backwards because the graphic drawn last lies on top. The group check climbs the
// hierarchy, so it runs only once the shape is hit; when a group lets the pointer through, the
// search goes on to the graphics beneath.
Graphic* HitIn(const std::vector<Target>& targets, Vector2 p) {
    for (size_t i = targets.size(); i-- > 0;) {
        const Target& e = targets[i];
        if (!InClip(e.clip, p)) continue;
        if (e.graphic->Hit(e.fromScreen.Apply(p), e.rect) &&
            GroupsBlockRaycasts(e.graphic->gameObject()))
            return e.graphic;
    }
    return nullptr;
}

// The context refers to `scratch`, so the caller must keep that list alive for as long as it uses
// the context.
RenderContext ContextFor(const Camera& cam, DrawList& scratch) {
    return {scratch, &cam, cam.pixelRect(), cam.transform().position(), cam.pixelsPerUnit()};
}

bool Live(const Component& c) {
    return !c.IsDestroying() && c.enabled();
}

// The nearest live, enabled component at or above `g` that handles events of kind H.
template <class H>
Component* HandlerAbove(GameObject* g) {
    // The climb does not stop at a canvas but runs to the root object. Among several handlers on
    // one object, the first in component order wins.
    for (; g; g = g->parent())
        for (auto& c : g->components())
            if (Live(*c) && ComponentCast<H>(c.get())) return c.get();
    return nullptr;
}

// Every one of them, nearest first.
template <class H>
void HandlersAbove(GameObject* g, std::vector<Ref<Component>>& out) {
    for (; g; g = g->parent())
        for (auto& c : g->components())
            if (Live(*c) && ComponentCast<H>(c.get())) out.push_back(Ref<Component>(c.get()));
}

// Gives null both for a null component and for one that does not implement H, so callers can pass
// a Ref's result straight in.
template <class H>
H* As(Component* c) {
    return c ? ComponentCast<H>(c) : nullptr;
}

}  // namespace

struct ScreenRaycaster::Cache {
    struct Sheet {
        Canvas* canvas;
        bool collected = false;
        std::vector<Target> targets;
    };
    struct View {
        Camera* camera;
        DrawList scratch;
        // Each camera needs its own sheets because a world canvas's map to the screen, and so its
        // inverted targets, differs from camera to camera.
        std::vector<Sheet> worlds;  // as the canvases, collected through this camera
    };
    std::vector<Sheet> overlays;
    std::vector<Canvas*> worlds;
    std::vector<std::unique_ptr<View>> views;  // cameras last drawn first

    // `ctx` matters only on the first call for a sheet; later calls return the stored targets, so
    // a sheet must always be used with the same camera.
    static const std::vector<Target>& Targets(Sheet& s, const RenderContext* ctx) {
        if (!s.collected) {
            // Kept between calls only to reuse its memory; it is cleared before each collection.
            thread_local std::vector<Canvas::Placed> placed;
            placed.clear();
            s.canvas->Collect(ctx, placed);
            TargetsOf(placed, s.targets);
        }
        // Set even when no target was found, so an empty canvas is not collected again at every
        // point.
        s.collected = true;
        return s.targets;
    }
};

ScreenRaycaster::ScreenRaycaster(Scene& scene) : cache_(std::make_unique<Cache>()) {
    // The canvases among the drawn renderers, found without walking every sprite: the sorts
    // below order them completely, so where they are found first does not matter.
    std::vector<Canvas*> canvases, overlays;
    Canvas::Enabled(scene, canvases);
    for (Canvas* c : canvases)
        if (c->gameObject()->activeInHierarchy())
            (c->IsScreenOverlay() ? overlays : cache_->worlds).push_back(c);
    // Descending, so the canvas on top is tested first: order 5 comes before order 2, and on equal
    // orders the higher Sequence() wins.
    std::stable_sort(overlays.begin(), overlays.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() > b->sortingOrder();
        return a->Sequence() > b->Sequence();
    });
    for (Canvas* c : overlays) cache_->overlays.push_back({c, false, {}});
    // Cameras matter only to world canvases, so a scene with overlays alone skips them.
    if (cache_->worlds.empty()) return;
    std::stable_sort(cache_->worlds.begin(), cache_->worlds.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingLayerValue() != b->sortingLayerValue())
            return a->sortingLayerValue() > b->sortingLayerValue();
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() > b->sortingOrder();
        return a->Sequence() > b->Sequence();
    });
    std::vector<Camera*> cameras = Camera::AllCameras(scene);
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        auto view = std::make_unique<Cache::View>();
        view->camera = *it;
        for (Canvas* c : cache_->worlds)
            if (view->camera->Sees(c->gameObject()->layer())) view->worlds.push_back({c, false, {}});
        cache_->views.push_back(std::move(view));
    }
}

// Defined here because destroying the unique_ptr needs the complete Cache type, which the header
// only declares.
ScreenRaycaster::~ScreenRaycaster() = default;

// Overlays are tried before any world canvas. `hitCamera` is cleared first, so it ends up null for
// an overlay hit as well as for a miss.
Graphic* ScreenRaycaster::Raycast(Vector2 p, const Camera** hitCamera) {
    if (hitCamera) *hitCamera = nullptr;
    for (Cache::Sheet& s : cache_->overlays)
        if (Graphic* g = HitIn(Cache::Targets(s, nullptr), p)) return g;
    for (auto& view : cache_->views) {
        if (!view->camera->pixelRect().Contains(p)) continue;
        RenderContext ctx = ContextFor(*view->camera, view->scratch);
        for (Cache::Sheet& s : view->worlds)
            if (Graphic* g = HitIn(Cache::Targets(s, &ctx), p)) {
                if (hitCamera) *hitCamera = view->camera;
                return g;
            }
    }
    return nullptr;
}

// Gathers the canvases anew on every call, so the answer reflects the current state; for many
// points in an unchanged scene, keep one ScreenRaycaster instead.
Graphic* EventSystem::Raycast(Scene& scene, Vector2 p, const Camera** hitCamera) {
    return ScreenRaycaster(scene).Raycast(p, hitCamera);
}

bool EventSystem::ScreenToLocal(GameObject& element, Vector2 screen, const Camera* camera,
                                Vector2& local) {
    Canvas* canvas = element.GetComponentInParent<Canvas>();
    if (!canvas) return false;
    Affine2 canvasToScreen;
    if (canvas->IsScreenOverlay()) {
        canvasToScreen = canvas->CanvasToScreen(nullptr);
    } else {
        if (!camera) return false;
        DrawList scratch;
        RenderContext ctx = ContextFor(*camera, scratch);
        canvasToScreen = canvas->CanvasToScreen(&ctx);
    }
    Affine2 inv;
    // The product takes the element's space to the canvas and then to the screen; its inverse
    // takes the screen point back. `local` is left untouched on failure.
    if (!(canvasToScreen * ResolveUiNode(element).toCanvas).Invert(inv)) return false;
    local = inv.Apply(screen);
    return true;
}

void EventSystem::Awake() {
    current_ = this;
    engine_ = Engine::Current();
    if (engine_) engine_->AddSystem(this);
}

void EventSystem::OnDestroy() {
    if (engine_) engine_->RemoveSystem(this);
    engine_ = nullptr;
    // With two event systems the one awoken last is current; destroying the other must not clear
    // its pointer.
    if (current_ == this) current_ = nullptr;
}

bool EventSystem::IsPointerOverUi(Vector2 p) const {
    return Raycast(gameObject()->scene(), p) != nullptr;
}

// Copies `dragging` as it stands, so BeginDrag sets the flag before building its event.
PointerEvent EventSystem::EventFor(const PointerState& p, const Touch& t) const {
    PointerEvent e;
    e.pointerId = t.fingerId;
    e.position = t.position;
    e.delta = t.deltaPosition;
    e.pressPosition = t.pressPosition;
    e.camera = p.camera.Get();
    e.dragging = p.dragging;
    return e;
}

void EventSystem::Press(const Touch& t) {
    const Camera* camera = nullptr;
    Graphic* g = Raycast(gameObject()->scene(), t.pressPosition, &camera);
    // Recorded before looking for handlers: a raycast target that handles nothing still claims the
    // touch for the UI.
    Input::SetTouchOverUi(t.fingerId, g != nullptr);
    if (!g) return;
    PointerState p;
    p.camera = Ref<Camera>(camera);
    Component* press = HandlerAbove<IPointerHandler>(g->gameObject());
    if (auto* h = As<IPointerHandler>(press); h && h->IsInteractable())
        p.press = Ref<Component>(press);
    HandlersAbove<IDragHandler>(g->gameObject(), p.chain);
    // With nothing stored, the later phases of this touch find no entry in Dispatch and are
    // dropped.
    if (!p.press.Get() && p.chain.empty()) return;
    PointerState& stored = pointers_[t.fingerId] = p;
    // The press arrives where it went down, even when this frame already shows it moved on.
    PointerEvent e = EventFor(stored, t);
    e.position = t.pressPosition;
    e.delta = {};
    if (auto* h = As<IPointerHandler>(stored.press.Get())) h->OnPointerDown(e);
    // Iterates a copy of the chain, so the loop does not depend on the stored one while handlers
    // run.
    for (const Ref<Component>& r : std::vector(stored.chain))
        if (auto* d = As<IDragHandler>(r.Get())) d->OnInitializePotentialDrag(e);
}

void EventSystem::BeginDrag(PointerState& p, const Touch& t) {
    p.dragging = true;
    // Measured from the press point, not from the last frame: pressed at (100, 200) and now at
    // (130, 205) gives (30, 5). The nearest handler that wants this direction takes the drag.
    Vector2 direction = t.position - t.pressPosition;
    for (const Ref<Component>& r : p.chain)
        if (auto* d = As<IDragHandler>(r.Get()); d && d->WantsDrag(direction)) {
            p.drag = r;
            break;
        }
    PointerEvent e = EventFor(p, t);
    Component* press = p.press.Get();
    // When the pressed component takes the drag itself it stays pressed and gets its OnPointerUp
    // in Release. Otherwise it is let go here, before OnBeginDrag, even if no handler wanted the
    // drag.
    if (press && press != p.drag.Get()) {
        // The press is over: what was held lets go, and it will not click.
        p.press.Reset();
        if (auto* h = As<IPointerHandler>(press)) h->OnPointerUp(e);
    }
    if (auto* d = As<IDragHandler>(p.drag.Get())) d->OnBeginDrag(e);
}

void EventSystem::Release(PointerState& p, const Touch& t, bool canceled) {
    PointerEvent e = EventFor(p, t);
    if (p.dragging)
        if (auto* d = As<IDragHandler>(p.drag.Get())) d->OnEndDrag(e);
    Component* c = p.press.Get();
    auto* h = As<IPointerHandler>(c);
    if (!h) return;
    h->OnPointerUp(e);
    // OnPointerUp may have destroyed the component or made it inert, so the Ref is checked again
    // before `h` is used.
    if (canceled || p.dragging || !p.press.Get() || !h->IsInteractable()) return;
    Graphic* g = Raycast(gameObject()->scene(), t.position);
    // Compares handlers, not graphics: going down on a button's background and up on its label
    // still clicks, but sliding onto another button does not.
    if (g && HandlerAbove<IPointerHandler>(g->gameObject()) == c) h->OnPointerClick(e);
}

void EventSystem::Dispatch(const Touch& t) {
    bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    // A touch that went down and up between two frames arrives already ended.
    if (t.phase == TouchPhase::Began ||
        (t.phase == TouchPhase::Ended && !pointers_.count(t.fingerId)))
        Press(t);
    auto it = pointers_.find(t.fingerId);
    if (it == pointers_.end()) return;
    PointerState& p = it->second;
    if (t.dragging && !p.dragging) BeginDrag(p, t);
    // Runs before the release below, so movement in the pointer's final frame still reaches the
    // drag handler ahead of OnEndDrag.
    if (p.dragging && t.deltaPosition != Vector2{})
        if (auto* d = As<IDragHandler>(p.drag.Get())) d->OnDrag(EventFor(p, t));
    if (!ended) return;
    // Copied and erased first, so the pointer is already gone from the map while the release
    // handlers run.
    PointerState released = p;
    pointers_.erase(it);
    Release(released, t, t.phase == TouchPhase::Canceled);
}

void EventSystem::Scroll(Vector2 delta) {
    Vector2 at = Input::mousePosition();
    const Camera* camera = nullptr;
    Graphic* g = Raycast(gameObject()->scene(), at, &camera);
    // Set for any raycast target under the mouse, whether or not a scroll handler is found above
    // it.
    Input::SetScrollOverUi(g != nullptr);
    if (!g) return;
    if (auto* h = As<IScrollHandler>(HandlerAbove<IScrollHandler>(g->gameObject()))) {
        PointerEvent e;
        e.position = e.pressPosition = at;
        e.scrollDelta = delta;
        e.camera = camera;
        h->OnScroll(e);
    }
}

void EventSystem::DispatchUiEvents() {
    if (!isActiveAndEnabled()) return;
    // A copy: handlers may script input, and Press writes the over-UI flag back into Input.
    std::vector<Touch> touches = Input::touches();
    for (const Touch& t : touches) Dispatch(t);
    // Pointers Input no longer reports (it was reset) end without a click.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        if (Input::FindTouch(it->first)) {
            ++it;
            continue;
        }
        PointerState p = it->second;
        // Only the finger id is filled in, so handlers get default positions; passing canceled as
        // true ends Release before its click raycast would use them.
        Touch gone;
        gone.fingerId = it->first;
        it = pointers_.erase(it);
        Release(p, gone, true);
    }
    if (Input::mouseScrollDelta() != Vector2{}) Scroll(Input::mouseScrollDelta());
}

}  // namespace km
