/*
 * Converts a body's depth into a sprite height and a sorting order. `Awake` gathers the renderers
 * and places the body once, then every update repeats the placement. `lastOrder` remembers the
 * order already applied, so only the difference is added and the relative order of the sprites
 * within one body survives.
 */
#include "battle/OffsetBody.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/render/Renderer.h"

namespace km {

KM_REGISTER_COMPONENT(OffsetBody);

void OffsetBody::Visit(FieldVisitor& v) {
    v.Field("isStatic", isStatic);
    v.Field("bodyRenderer", bodyRenderer);
}

void OffsetBody::Awake() {
    UpdateChildSprites();
    UpdateOffset();
}

void OffsetBody::Update() { UpdateOffset(); }

void OffsetBody::GatherRenderers(std::vector<Ref<Renderer>>& out) const {
    out.clear();
    std::vector<Renderer*> found;
    gameObject()->GetComponentsInChildren<Renderer>(found, true);
    out.reserve(found.size());
    for (auto* r : found) out.emplace_back(r);
}

void OffsetBody::UpdateChildSprites() {
    if (isStatic) GatherRenderers(renderers);
}

void OffsetBody::UpdateOffset() {
    float z = transform().position().z;
    if (GameObject* r = bodyRenderer.Get()) {
        Transform& t = r->transform();
        Quaternion q = t.localRotation();
        // The height is set along the sprite's own rotated axes, then turned back into the
        // parent's. Unrotated, a depth of 2 with a scale of 0.2 gives a local y of 0.4.
        Vector3 local = q.Inverse() * t.localPosition();
        local.y = z * heightScale;
        Vector3 lifted = q * local;
        if (lifted != t.localPosition()) t.SetLocalPosition(lifted);
    }
    int order = static_cast<int>(std::floor(z * heightScale * -1000.0f));
    if (order == lastOrder) return;
    // Moving from depth 1 to 2 at scale 0.2 takes the order from -200 to -400, so each renderer
    // shifts by -200.
    int shift = order - lastOrder;
    if (isStatic) {
        for (auto& ref : renderers)
            if (Renderer* rend = ref.Get()) rend->SetSortingOrder(rend->sortingOrder() + shift);
    } else {
        // Moving bodies gather afresh at each change of order, so they do not depend on the cached
        // list.
        std::vector<Ref<Renderer>> all;
        GatherRenderers(all);
        for (auto& ref : all)
            if (Renderer* rend = ref.Get()) rend->SetSortingOrder(rend->sortingOrder() + shift);
    }
    lastOrder = order;
}

}  // namespace km
