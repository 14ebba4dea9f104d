#pragma once
// The little health bar that floats over a combatant: hidden while the combatant is still in
// the armory, never drawn mirrored, as wide as the health left.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Entity;
class SpriteRenderer;

class HPBar : public Component {
public:
    KM_COMPONENT(HPBar)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Ref<SpriteRenderer> bar;
    float scale = 0.5f;
    float lastFill = -1;
    Ref<Entity> entity;

    void Connect(Entity* e) { entity = e; }

    void Visit(FieldVisitor& v) override;
    void Update() override;
};

}  // namespace km
