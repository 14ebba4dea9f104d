/*
 * Turns one weapon blow into an area hit. A sphere query around the target's body yields
 * colliders, these are reduced to distinct entities of the accepted fractions, and each of those
 * takes the same damage record followed by the on-hit effects.
 */
#include "battle/AoeMeleeWeapon.h"

#include <algorithm>

#include "battle/Entity.h"
#include "engine/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace km {

KM_REGISTER_COMPONENT(AoeMeleeWeapon);

void AoeMeleeWeapon::Visit(FieldVisitor& v) {
    MeleeWeapon::Visit(v);
    v.Field("radius", radius);
    EntityAI::VisitFractions(v, "hitFractions", hitFractions);
}

void AoeMeleeWeapon::ApplyDamage(Entity* target, DamageSource& source) {
    // The target supplies the centre of the sphere, so without one nobody is hit.
    if (!target) return;
    std::vector<Collider*> hits;
    Physics::OverlapSphere(target->BodyPosition(), radius, hits, Physics::kAllLayers, QueryTriggers::Include);
    // Collect first: a victim's death may change the scene while we hit.
    std::vector<Ref<Entity>> victims;
    for (Collider* c : hits) {
        if (!c) continue;
        Entity* e = c->gameObject()->GetComponent<Entity>();
        if (!e || !EntityAI::Matches(hitFractions, e->Fraction())) continue;
        Ref<Entity> ref(e);
        // An entity with several colliders is still one victim.
        if (std::find(victims.begin(), victims.end(), ref) == victims.end()) victims.push_back(ref);
    }
    // Each reference is resolved just before its hit, so a victim destroyed by an earlier hit in
    // this loop is skipped.
    for (auto& ref : victims)
        if (Entity* e = ref.Get()) {
            e->RecieveDamage(source);
            ApplyOnHits(e);
        }
}

}  // namespace km
