#pragma once
// A combatant strikes through its weapon, a component on a child of its object. The weapon
// decides whether a strike may start (range and cooldown) and defers the blow to the moment
// of the attack animation at which it lands (the strike moment).

#include <functional>
#include <string>
#include <vector>

#include "battle/StatusEffect.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Animator;
class Entity;

class Weapon : public Component {
public:
    KM_COMPONENT(Weapon)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Weapons;

    std::string name;
    float attackRange = 1;
    float attackCooldown = 1;
    float damageOffset = 0.3f;  // seconds into the attack animation at which the blow lands
    // Strikes queued by Use and run at the next strike moment, in queue order.
    std::vector<std::function<void()>> toApplyOnAnim;
    float nextAttackTime = 0;
    StatusEffectPtr userEffect;  // template slot; no rule reads it
    Ref<Animator> parentAnimator;

    virtual double DPS() const { return 0; }
    virtual double Damage() const { return 0; }
    virtual bool Use(Entity* by, Entity* on, bool overrideReady);
    virtual bool IsReady() const;
    virtual bool InRange(const Entity* by, const Entity* on, float rangeMultipler) const;
    // Every OnHitEffect beside the weapon rolls for its effect on `e`.
    void ApplyOnHits(Entity* e);
    // True at the moment of the attack animation at which the blow lands.
    bool IsStrikeMoment() const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
};

}  // namespace km
