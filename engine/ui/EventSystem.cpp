#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"

namespace km {

KM_REGISTER_COMPONENT(EventSystem);

namespace {

bool InClip(const ClipRect& c, Vector2 p) {
    if (c.width < 0) return true;
    return p.x >= static_cast<float>(c.x) && p.x < static_cast<float>(c.x + c.width) &&
           p.y >= static_cast<float>(c.y) && p.y < static_cast<float>(c.y + c.height);
}

Graphic* HitIn(Canvas& canvas, const RenderContext* ctx, Vector2 p) {
    thread_local std::vector<Canvas::Placed> placed;
    placed.clear();
    canvas.Collect(ctx, placed);
    for (size_t i = placed.size(); i-- > 0;) {
        const Canvas::Placed& e = placed[i];
        if (!e.graphic->raycastTarget() || !InClip(e.clip, p)) continue;
        Affine2 inv;
        if (!e.toScreen.Invert(inv)) continue;
        if (e.graphic->Hit(inv.Apply(p), e.rect)) return e.graphic;
    }
    return nullptr;
}

IPointerHandler* AsHandler(Component* c) { return c ? dynamic_cast<IPointerHandler*>(c) : nullptr; }

Component* HandlerAbove(GameObject* g) {
    for (; g; g = g->parent())
        for (auto& c : g->components())
            if (!c->IsDestroying() && c->enabled() && dynamic_cast<IPointerHandler*>(c.get())) return c.get();
    return nullptr;
}

}  // namespace

Graphic* EventSystem::Raycast(Scene& scene, Vector2 p) {
    std::vector<Renderer*> renderers;
    Renderer::Collect(scene, renderers);
    std::vector<Canvas*> overlays, worlds;
    for (Renderer* r : renderers)
        if (auto* c = dynamic_cast<Canvas*>(r)) (c->IsScreenOverlay() ? overlays : worlds).push_back(c);
    std::stable_sort(overlays.begin(), overlays.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() > b->sortingOrder();
        return a->Sequence() > b->Sequence();
    });
    for (Canvas* c : overlays)
        if (Graphic* g = HitIn(*c, nullptr, p)) return g;
    if (worlds.empty()) return nullptr;
    std::stable_sort(worlds.begin(), worlds.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingLayerValue() != b->sortingLayerValue()) return a->sortingLayerValue() > b->sortingLayerValue();
        if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() > b->sortingOrder();
        return a->Sequence() > b->Sequence();
    });
    std::vector<Camera*> cameras = Camera::AllCameras(scene);
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        Camera* cam = *it;
        Rect pr = cam->pixelRect();
        if (!pr.Contains(p)) continue;
        DrawList scratch;
        RenderContext ctx{scratch, cam, pr, cam->transform().position(), cam->pixelsPerUnit()};
        for (Canvas* c : worlds)
            if (cam->Sees(c->gameObject()->layer()))
                if (Graphic* g = HitIn(*c, &ctx, p)) return g;
    }
    return nullptr;
}

void EventSystem::Awake() {
    current_ = this;
    engine_ = Engine::Current();
    if (engine_) engine_->AddSystem(this);
}

void EventSystem::OnDestroy() {
    if (engine_) engine_->RemoveSystem(this);
    engine_ = nullptr;
    if (current_ == this) current_ = nullptr;
}

Component* EventSystem::HandlerAt(Vector2 p) const {
    Graphic* g = Raycast(gameObject()->scene(), p);
    return g ? HandlerAbove(g->gameObject()) : nullptr;
}

bool EventSystem::IsPointerOverUi(Vector2 p) const { return Raycast(gameObject()->scene(), p) != nullptr; }

void EventSystem::Press(const Touch& t) {
    Component* c = HandlerAt(t.position);
    IPointerHandler* h = AsHandler(c);
    if (!h || !h->IsInteractable()) return;
    pressed_[t.fingerId] = Ref<Component>(c);
    h->OnPointerDown({t.fingerId, t.position});
}

void EventSystem::Release(const Touch& t, bool canceled) {
    auto it = pressed_.find(t.fingerId);
    if (it == pressed_.end()) return;
    Ref<Component> ref = it->second;
    pressed_.erase(it);
    Component* c = ref.Get();
    IPointerHandler* h = AsHandler(c);
    if (!h) return;
    PointerEvent e{t.fingerId, t.position};
    h->OnPointerUp(e);
    if (!canceled && ref.Get() && HandlerAt(t.position) == c && h->IsInteractable()) h->OnPointerClick(e);
}

void EventSystem::DispatchUiEvents() {
    if (!isActiveAndEnabled()) return;
    for (const Touch& t : Input::touches()) {
        switch (t.phase) {
            case TouchPhase::Began: Press(t); break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                // A touch that went down and up between two frames arrives already ended.
                if (!pressed_.count(t.fingerId) && t.phase == TouchPhase::Ended) Press(t);
                Release(t, t.phase == TouchPhase::Canceled);
                break;
            default: break;
        }
    }
}

}  // namespace km
