/*
 * Holds the handlers, lifetime and spawned objects of one effect on an entity. Handlers lie in
 * small arrays by kind (damage, speed, hit), with a single one for logic, and are set, queried and
 * removed by hook name. Starting an effect runs `onStart`; ending it runs `onEnd` and destroys
 * what the effect spawned. Two file-wide counters number the effects and track how many exist.
 */
#include "battle/StatusEffect.h"

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "presentation/ParticleManager.h"

namespace km {

namespace {
uint64_t gNextIdentity = 1;
size_t gLive = 0;

// Each array holds a pair of hooks, and this gives the place within the pair: `ModifySpeed` is 0
// and `ModifyAttackSpeed` is 1. The number alone does not tell the kind, since `ModifyDamage` is
// also 0.
size_t Slot(StatusEffect::EffectHook hook) {
    switch (hook) {
        case StatusEffect::EffectHook::ModifyDamage:
        case StatusEffect::EffectHook::ModifySpeed:
        case StatusEffect::EffectHook::OnMeleeHit: return 0;
        default: return 1;
    }
}
}  // namespace

StatusEffect::StatusEffect(float pri, float dur) : priority(pri), identity_(gNextIdentity++) {
    ++gLive;
    // A negative duration means permanent: `autoend` is off and `duration` is stored as 0. A
    // duration of 0 still counts as timed.
    if (dur < 0) {
        autoend = false;
        timeLeft = -1;
        duration = 0;
    } else {
        timeLeft = dur;
        duration = dur;
        autoend = true;
    }
}

StatusEffect::~StatusEffect() { --gLive; }

size_t StatusEffect::LiveCount() { return gLive; }

void StatusEffect::SetDamageHook(EffectHook hook, DamageHandler h) {
    // A hook of another kind is ignored. Without the check `ModifySpeed` would overwrite the
    // `ModifyDamage` handler, as both have slot 0. The speed and hit setters guard themselves
    // likewise.
    if (hook == EffectHook::ModifyDamage || hook == EffectHook::ModifyGivenDamage) damage_[Slot(hook)] = std::move(h);
}
void StatusEffect::SetSpeedHook(EffectHook hook, SpeedHandler h) {
    if (hook == EffectHook::ModifySpeed || hook == EffectHook::ModifyAttackSpeed) speed_[Slot(hook)] = std::move(h);
}
void StatusEffect::SetHitHook(EffectHook hook, HitHandler h) {
    if (hook == EffectHook::OnMeleeHit || hook == EffectHook::OnProjectileHit) hit_[Slot(hook)] = std::move(h);
}

void StatusEffect::RemoveHook(EffectHook hook) {
    switch (hook) {
        case EffectHook::ModifyLogic: logic_ = nullptr; break;
        case EffectHook::ModifyDamage:
        case EffectHook::ModifyGivenDamage: damage_[Slot(hook)] = nullptr; break;
        case EffectHook::ModifySpeed:
        case EffectHook::ModifyAttackSpeed: speed_[Slot(hook)] = nullptr; break;
        case EffectHook::OnMeleeHit:
        case EffectHook::OnProjectileHit: hit_[Slot(hook)] = nullptr; break;
    }
}

bool StatusEffect::HasHook(EffectHook hook) const {
    switch (hook) {
        case EffectHook::ModifyLogic: return static_cast<bool>(logic_);
        case EffectHook::ModifyDamage:
        case EffectHook::ModifyGivenDamage: return static_cast<bool>(damage_[Slot(hook)]);
        case EffectHook::ModifySpeed:
        case EffectHook::ModifyAttackSpeed: return static_cast<bool>(speed_[Slot(hook)]);
        case EffectHook::OnMeleeHit:
        case EffectHook::OnProjectileHit: return static_cast<bool>(hit_[Slot(hook)]);
    }
    return false;
}

// These getters do not check the kind, so the caller must pass a hook that belongs to the array.
// The handler may be empty, and calling an empty `std::function` throws.
const StatusEffect::DamageHandler& StatusEffect::DamageHook(EffectHook hook) const { return damage_[Slot(hook)]; }
const StatusEffect::SpeedHandler& StatusEffect::SpeedHook(EffectHook hook) const { return speed_[Slot(hook)]; }
const StatusEffect::HitHandler& StatusEffect::HitHook(EffectHook hook) const { return hit_[Slot(hook)]; }

void StatusEffect::InitEffect(Entity& host) {
    if (onStart) onStart(host);
}

void StatusEffect::EndEffect(Entity& host) {
    // Runs first, while the spawned objects are still there for the handler to use. The body's
    // sprite list is refreshed last, after their removal.
    if (onEnd) onEnd(host);
    RemoveSpawnedObjects();
    if (auto* body = host.body.Get()) body->UpdateChildSprites();
}

void StatusEffect::RemoveSpawnedObjects() {
    for (auto& ref : spawnedObjects)
        if (auto* g = ref.Get()) g->scene().Destroy(g);
    // Emptying the list makes a second call harmless.
    spawnedObjects.clear();
}

// Hands the object to this effect, which destroys it at the end. Passing an entity also refreshes
// its sprite list, so that the new object is sorted with the body.
void StatusEffect::RegisterObject(GameObject* g, Entity* toUpdate) {
    if (!g) return;
    spawnedObjects.emplace_back(g);
    if (toUpdate)
        if (auto* body = toUpdate->body.Get()) body->UpdateChildSprites();
}

void StatusEffect::AttachVisual(Entity& host, const char* particleName) {
    auto* pm = ParticleManager::Instance();
    EntityBody* body = host.body.Get();
    // Without a particle manager or a body the effect still works, only unseen.
    if (!pm || !body) return;
    GameObject* renderer = body->bodyRenderer.Get();
    // The lifted sprite's position is preferred, since the host's own transform lacks the height
    // that depth adds.
    Vector3 at = renderer ? renderer->transform().position() : host.transform().position();
    GameObject* g = pm->SpawnEffect(particleName, at, host.gameObject());
    if (!g) return;
    // Grows with the host: a scale of 1 on a body of largeness 1.5 becomes 1.5.
    g->transform().SetLocalScale(g->transform().localScale() * body->largeness);
    RegisterObject(g);
}

// Death is an ordinary permanent effect: starting it puts the host into its death state, and the
// logic hook then keeps it still with its AI paused.
std::shared_ptr<StatusEffect> StatusEffect::Dead() {
    auto e = std::make_shared<StatusEffect>(999.0f, -1.0f);
    e->SetLogicHook([](Entity& host) {
        host.StandStill();
        return true;
    });
    e->onStart = [](Entity& host) {
        host.EnterDeathState();
        return false;
    };
    return e;
}

// Takes over the handlers but not the spawned objects, which remain the source's to destroy. The
// copy gets an identity of its own from the constructor.
std::shared_ptr<StatusEffect> StatusEffect::Copy() const {
    auto c = std::make_shared<StatusEffect>(priority, duration);
    c->onStart = onStart;
    c->onEnd = onEnd;
    c->onTick = onTick;
    c->logic_ = logic_;
    c->damage_ = damage_;
    c->speed_ = speed_;
    c->hit_ = hit_;
    // Links back to the source. `lock` yields null if no `shared_ptr` owns the source, where
    // `shared_from_this` would throw.
    c->origin_ = weak_from_this().lock();
    return c;
}

}  // namespace km
