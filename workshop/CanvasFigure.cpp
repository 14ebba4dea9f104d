/*
 * Mirrors a figure's sprites with canvas images. Show pairs each sprite with a new image in
 * proxies_, and Follow then recomputes every live pair relative to the figure's root. Sprite and
 * colour are copied once, in Show; Follow updates only visibility and pose.
 */
#include "workshop/CanvasFigure.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace km {

void CanvasFigure::Show(GameObject& figure, GameObject& root, int layer) {
    Clear();
    figure_ = &figure;
    std::vector<SpriteRenderer*> sprites;
    figure.GetComponentsInChildren(sprites, true);
    // Images are created in this order. The stable sort keeps sprites with equal sorting orders in
    // the order they were collected.
    std::stable_sort(sprites.begin(), sprites.end(), [](SpriteRenderer* a, SpriteRenderer* b) {
        return a->sortingOrder() < b->sortingOrder();
    });
    Scene& scene = root.scene();
    for (SpriteRenderer* s : sprites) {
        s->SetSortingLayerName("UI");
        GameObject* g = scene.CreateObject(s->gameObject()->name(), &root);
        g->SetLayer(layer);
        auto* r = g->AddComponent<RectTransform>();
        auto* image = g->AddComponent<Image>();
        image->SetSprite(s->sprite());
        image->SetColor(s->color());
        image->SetRaycastTarget(false);
        // Only the renderer is turned off; its object stays active, so Follow can still read its
        // pose and visibility.
        s->SetEnabled(false);
        proxies_.push_back({Ref<SpriteRenderer>(s), Ref<RectTransform>(r)});
    }
}

void CanvasFigure::Follow(float units) const {
    GameObject* figure = figure_.Get();
    if (!figure) return;
    const Transform& root = figure->transform();
    const Vector3 rootScale = root.lossyScale();
    const float rootTurn = root.rotation().EulerAngles().z;
    for (const Proxy& p : proxies_) {
        SpriteRenderer* s = p.sprite.Get();
        RectTransform* r = p.image.Get();
        if (!s || !r) continue;
        r->gameObject()->SetActive(s->gameObject()->activeInHierarchy());
        const Vector3 at = root.InverseTransformPoint(s->transform().position());
        const Vector3 scale = s->transform().lossyScale();
        // Scale is taken relative to the root: a sprite at 3 under a root at 2 gives 1.5. A root
        // scale of 0 falls back to 1 to avoid dividing by zero.
        const float sx = rootScale.x != 0 ? scale.x / rootScale.x : 1;
        const float sy = rootScale.y != 0 ? scale.y / rootScale.y : 1;
        const Vector2 size = s->size();
        r->Place({0.5f, 0.5f}, {at.x * units, at.y * units}, {size.x * units, size.y * units},
                 s->pivot());
        r->transform().SetLocalScale({s->flipX() ? -sx : sx, s->flipY() ? -sy : sy, 1});
        // Subtracts the root's turn: a sprite at 50 degrees under a root at 20 gives 30.
        r->transform().SetLocalRotation(
            Quaternion::Euler(0, 0, s->transform().rotation().EulerAngles().z - rootTurn));
    }
}

void CanvasFigure::Clear() {
    proxies_.clear();
    figure_.Reset();
}

}  // namespace km
