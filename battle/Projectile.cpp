#include "battle/Projectile.h"

#include "battle/BattleSounds.h"
#include "battle/Entity.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/physics/Collider.h"

namespace km {

namespace {
size_t gLiveProjectiles = 0;
}

KM_REGISTER_COMPONENT(Projectile);

size_t Projectile::LiveCount() { return gLiveProjectiles; }

void Projectile::Visit(FieldVisitor& v) {
    v.Field("damage", damage);
    v.Field("hitSound", hitSound);
}

Projectile::Projectile() { ++gLiveProjectiles; }
Projectile::~Projectile() { --gLiveProjectiles; }

void Projectile::Init(Entity* caster_, Entity* target_) {
    caster = caster_;
    target = target_;
    hasCaster_ = caster_ != nullptr;
    if (caster_) casterDamageMult_ = caster_->stats.AttackDamageMult();
}

void Projectile::DestroySelf() { gameObject()->scene().Destroy(gameObject()); }

void Projectile::Update() {
    if (transform().position().y < 0) {
        DestroySelf();
        return;
    }
    if (touched_ && !hasHit) OnTargetHit();
}

void Projectile::OnTriggerEnter(Collider& other) {
    if (hasHit || gameObject()->IsDestroying()) return;
    Entity* t = target.Get();
    if (!t || other.gameObject() != t->gameObject()) return;
    // The hit itself waits for this frame's projectile update: touches arrive in the physics
    // world's order, updates in the scene's, and only the latter replays the same battle
    // (critical rolls, deaths) from the same seed.
    touched_ = true;
}

void Projectile::OnTargetHit() {
    hasHit = true;
    Entity* t = target.Get();
    if (!t) {
        DestroySelf();
        return;
    }
    // The caster's stats and effects count even if it has died since the launch; if its
    // object is already gone, the hit lands with the damage factor it had at the launch.
    Entity* c = caster.Get();
    bool crit = c ? c->stats.CheckCrit() : false;
    double mult = c ? c->stats.AttackDamageMult() : (hasCaster_ ? casterDamageMult_ : 1.0);
    DamageSource source(c, t, Entity::Stats::IfCritMultipler(crit) * damage * mult, DamageType(), crit);
    BattleSounds::Play(hitSound);
    Ref<Entity> targetRef(t);
    if (c) c->DispatchGivenDamage(source, StatusEffect::EffectHook::OnProjectileHit, t);
    if (Entity* still = targetRef.Get()) still->RecieveDamage(source);
    DestroySelf();
}

}  // namespace km
