/*
 * Flies a projectile after its target and deals a share of the target's health on contact. Each
 * update first lets the base class settle a touch or a fall below ground, then moves on if the
 * projectile still exists. `targetPos` follows the target while it lives in the scene and
 * afterwards stays as the last goal.
 */
#include "battle/RainProjectile.h"

#include <cmath>

#include "battle/BurningEffect.h"
#include "battle/Entity.h"
#include "battle/FrozenEffect.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"

namespace km {

KM_REGISTER_COMPONENT(RainProjectile);

void RainProjectile::Visit(FieldVisitor& v) {
    Projectile::Visit(v);
    v.Field("rain", type);  // "type" names the component itself
    v.Field("speed", speed);
    v.Field("minPercentHPDmg", minPercentHPDmg);
    v.Field("maxPercentHPDmg", maxPercentHPDmg);
}

void RainProjectile::Awake() {
    // Its own position as first goal keeps a projectile without a target from heading for the
    // origin.
    casterPos = targetPos = transform().position();
}

void RainProjectile::Update() {
    Projectile::Update();
    // The base update may have landed the hit, and a projectile being destroyed must not move on.
    if (gameObject()->IsDestroying()) return;
    Entity* t = target.Get();
    if (t) targetPos = t->BodyPosition();
    Vector3 from = transform().position();
    Vector3 next = Vector3::MoveTowards(from, targetPos, speed * Time::deltaTime());
    Vector3 d = targetPos - from;
    // Skipped without sideways or vertical distance, where there is no heading to compute. A way
    // of (3, -3) gives -45 degrees.
    if (d.x != 0 || d.y != 0) transform().SetRotation(Quaternion::Euler(0, 0, std::atan2(d.y, d.x) * kRad2Deg));
    transform().SetPosition(next);
    // With its target gone it would hang at the last known point for ever.
    if (!t && next == targetPos) DestroySelf();
}

// Replaces the base hit entirely: no crit roll, no caster factor, no hit sound. With the target
// gone it returns without ending the projectile, which `Update` removes at the last goal.
void RainProjectile::OnTargetHit() {
    Entity* t = target.Get();
    if (!t) return;
    double share = static_cast<double>(Random::Range(minPercentHPDmg, maxPercentHPDmg));
    // For 1000 maximum health and a share of 0.05 the damage is 50, or 2.5 on a boss.
    double amount = t->stats.MaxHP() * share * (t->isBossy ? 0.05 : 1.0);
    DamageSource source(caster.Get(), t, amount, DamageType(), false);
    Ref<Entity> ref(t);
    t->RecieveDamage(source);
    if (Entity* still = ref.Get()) {
        if (type == Type::Frost)
            still->AddEffectImmediate(std::make_shared<FrozenEffect>(5.0f), Entity::SameClass<FrozenEffect>());
        else if (type == Type::Fire)
            still->AddEffectImmediate(std::make_shared<BurningEffect>(5.0f), Entity::SameClass<BurningEffect>());
    }
    hasHit = true;
    DestroySelf();
}

}  // namespace km
