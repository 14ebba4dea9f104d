/*
 * Leaves red copies of a sprite behind it: Start builds them as free scene objects and puts the
 * object's own renderer last in the list, LateUpdate passes positions one step along that list,
 * and OnDestroy removes the copies.
 */
#include "presentation/SpriteTrail.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/render/SpriteRenderer.h"

namespace km {

KM_REGISTER_COMPONENT(SpriteTrail);

void SpriteTrail::Start() {
    auto* own = GetComponent<SpriteRenderer>();
    if (!own || !trail.empty()) return;
    Scene& scene = gameObject()->scene();
    Transform& t = transform();
    for (int i = 0; i < frameCount; ++i) {
        // Not parented: a copy stays where the sprite was, not where it is.
        GameObject* copy = scene.CreateObject("trail");
        copy->transform().SetPosition(t.position());
        copy->transform().SetRotation(t.rotation());
        copy->transform().SetLocalScale(t.lossyScale());
        auto* s = copy->AddComponent<SpriteRenderer>();
        s->SetSprite(own->sprite());
        s->SetPivot(own->pivot());
        s->SetFlipX(own->flipX());
        if (own->hasCustomSize()) s->SetSize(own->size());
        s->SetSortingLayerName(own->sortingLayerName());
        s->SetSortingOrder(own->sortingOrder());
        // With frameCount 15 the oldest copy gets alpha 0/15 = 0 and the newest 14/15, about 0.93.
        s->SetColor({1, 0, 0, frameCount > 0 ? static_cast<float>(i) / frameCount : 0});
        trail.emplace_back(s);
    }
    trail.emplace_back(own);
}

void SpriteTrail::LateUpdate() {
    if (trail.size() < 2) return;
    auto* own = trail.back().Get();
    int order = own ? own->sortingOrder() - 1 : 0;
    // Oldest first, so each copy reads the newer one's place before that one is moved; in the
    // other order all would land on the sprite at once. With 15 copies the oldest is 14 frames
    // behind.
    for (size_t i = 0; i + 1 < trail.size(); ++i) {
        SpriteRenderer* copy = trail[i].Get();
        SpriteRenderer* newer = trail[i + 1].Get();
        if (!copy || !newer) continue;
        copy->transform().SetPosition(newer->transform().position());
        copy->transform().SetRotation(newer->transform().rotation());
        copy->SetSortingOrder(order);
    }
}

void SpriteTrail::OnDestroy() {
    Scene& scene = gameObject()->scene();
    // Stops before the last entry, which is the object's own renderer.
    for (size_t i = 0; i + 1 < trail.size(); ++i)
        if (SpriteRenderer* copy = trail[i].Get()) scene.Destroy(copy->gameObject());
    trail.clear();
}

}  // namespace km
