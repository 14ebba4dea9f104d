/*
 * Fits the bar sprite to its combatant every frame, the scale from armory and mirroring, the width
 * from health; it does nothing until Connect has supplied an entity.
 */
#include "battle/HPBar.h"

#include <algorithm>

#include "battle/Entity.h"
#include "engine/GameObject.h"
#include "engine/render/SpriteRenderer.h"

namespace km {

KM_REGISTER_COMPONENT(HPBar);

void HPBar::Visit(FieldVisitor& v) {
    v.Field("bar", bar);
    v.Field("scale", scale);
}

void HPBar::Update() {
    Entity* e = entity.Get();
    SpriteRenderer* b = bar.Get();
    if (!e || !b) return;
    Transform& t = b->transform();
    float s = e->InArmory() ? 0.0f : scale;
    Vector3 local{s, s, s};
    GameObject* parent = b->gameObject()->parent();
    // A second negative x cancels the parent's mirroring; EntityBody mirrors with exactly -1,
    // which the exact comparison matches.
    if (parent && parent->transform().localScale().x == -1.0f) local.x = -local.x;
    if (t.localScale() != local) t.SetLocalScale(local);
    double max = e->stats.MaxHP();
    // The killing hit takes health below 0; a bar of negative width would be drawn mirrored.
    float fill = max > 0 ? std::max(0.0f, static_cast<float>(e->stats.CurrentHP / max)) * 1.92f : 0.0f;
    // Full health is 1.92 wide, half is 0.96. lastFill starts at -1, so the first width is written
    // even when it is 0.
    if (fill != lastFill) {
        b->SetSize({fill, 0.4f});
        lastFill = fill;
    }
}

}  // namespace km
