/*
 * Deals a melee blow in two stages. `Use` asks the base weapon for permission and queues the blow;
 * when the queue is run at the strike moment, `Strike` works out the damage, lets the wielder's
 * hooks see it, applies it and pushes the victim away. Both fighters are held through `Ref`s
 * between the stages, since either may vanish in the meantime.
 */
#include "battle/MeleeWeapon.h"

#include "battle/BattleSounds.h"
#include "battle/Entity.h"
#include "engine/Random.h"

namespace km {

KM_REGISTER_COMPONENT(MeleeWeapon);

void MeleeWeapon::Visit(FieldVisitor& v) {
    Weapon::Visit(v);
    v.Field("damage", damage);
    v.Field("strikes", strikes);
    v.Field("isMaxHPDamage", isMaxHPDamage);
    v.Field("isModifiedByLevel", isModifiedByLevel);
    v.Field("canCrit", canCrit);
    v.Field("hitsounds", hitsounds);
}

bool MeleeWeapon::Use(Entity* by, Entity* on, bool overrideReady) {
    if (!Weapon::Use(by, on, overrideReady)) return false;
    Ref<Entity> byRef(by), onRef(on);
    Ref<MeleeWeapon> self(this);
    toApplyOnAnim.push_back([self, byRef, onRef] {
        MeleeWeapon* w = self.Get();
        Entity* b = byRef.Get();
        Entity* o = onRef.Get();
        if (w && b && o) w->Strike(b, o);
    });
    return true;
}

void MeleeWeapon::Strike(Entity* by, Entity* on) {
    BattleSounds::PlayRandom(hitsounds);
    bool crit = by->stats.CheckCrit();
    // With `isMaxHPDamage` set, `damage` is a multiple of the victim's maximum health: 0.5 against
    // 200 health gives 100 before the crit and level factors.
    double amount = (canCrit ? Entity::Stats::IfCritMultipler(crit) : 1.0) * damage *
                    (isModifiedByLevel ? by->stats.AttackDamageMult() : 1.0) * (isMaxHPDamage ? on->stats.MaxHP() : 1.0);
    DamageSource source(by, on, amount, DamageSource::Type::PHYSICAL, crit);
    by->DispatchGivenDamage(source, StatusEffect::EffectHook::OnMeleeHit, on);
    // Taken before the damage lands, because the raw pointers may no longer be valid afterwards.
    Ref<Entity> onRef(on), byRef(by);
    ApplyDamage(on, source);
    // The hit may have ended either side (a death removes nothing at once, but a hook may).
    Entity* o = onRef.Get();
    Entity* b = byRef.Get();
    if (!o || !b) return;
    float angle = Random::Range(-30.0f, 30.0f);
    // Points from wielder to victim, turned by up to 30 degrees either way around the vertical
    // axis, so repeated blows do not push along one line.
    Vector3 direction = Quaternion::AngleAxis(angle, Vector3::Up()) * (o->transform().position() - b->transform().position());
    o->Knockback(direction, 0.2f, 5.0f);
}

void MeleeWeapon::ApplyDamage(Entity* target, DamageSource& source) {
    if (!target) return;
    target->RecieveDamage(source);
    ApplyOnHits(target);
}

}  // namespace km
