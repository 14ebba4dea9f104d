/*
 * Runs a combatant's frame and its life from spawn to removal. Status effects sit in one sorted
 * list that `Update` changes at fixed points: queued effects enter and start, held ones tick,
 * expired ones end, and then either an effect's logic or the AI decides the next command. Commands
 * reach the body as a destination and a speed, which it acts on in its own update. Damage passes
 * through the effect hooks before it lowers health, and the killing hit starts a chain of death
 * actions, a death effect and a delayed destroy. The counter `walking_` ties these together: while
 * it is above 0 the effect list must not change, so immediate additions fall back to the queue.
 */
#include "battle/Entity.h"

#include <utility>

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/HPBar.h"
#include "battle/KnockbackEffect.h"
#include "battle/Weapon.h"
#include "core/Utils.h"
#include "core/Wrappers.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "presentation/ParticleManager.h"
#include "world/SpawnedLocation.h"

namespace km {

namespace {
size_t gLiveEntities = 0;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
}  // namespace

KM_REGISTER_COMPONENT(Entity);

// ---------------- stats ----------------

void Entity::Stats::SetHealthLevel(int level) {
    // The old maximum must be read before the level changes, since both come from the same
    // formula. An entity at 50 of 100 HP whose new maximum is 200 ends at 100, still half full.
    double oldMax = MaxHPAtLevel(healthLevel_);
    healthLevel_ = level;
    if (oldMax > 0) CurrentHP = CurrentHP / oldMax * MaxHPAtLevel(level);
}

double Entity::Stats::MaxHPAtLevel(int level) const {
    // Growth is geometric: each level multiplies the maximum by the exponent again, and level 0
    // gives exactly `baseMaxHP`.
    return baseMaxHP * std::pow(GameStateLink::PowerExponent(), level);
}

double Entity::Stats::AttackDamageMultAtLevel(int level) const {
    return baseAttackDamage * std::pow(GameStateLink::PowerExponent(), level) *
           static_cast<double>(GameStateLink::DamageMultiplier());
}

float Entity::Stats::MovementSpeedAtLevel(int level) const {
    // Adds 1% per level up to double the base: level 30 gives 1.3 times, and level 100 or higher
    // stays at 2.
    return baseMovementSpeed * std::min(2.0f, 1.0f + 0.01f * static_cast<float>(level));
}

float Entity::Stats::AttackSpeedMultAtLevel(int level) const {
    return baseAttackSpeed * std::min(2.0f, 1.0f + 0.01f * static_cast<float>(level));
}

// Rolls anew on each call, so a caller that needs one verdict per strike must keep the result.
// CritLevel 10 gives a threshold of 0.05.
bool Entity::Stats::CheckCrit() const { return Random::value() < 0.005f * static_cast<float>(CritLevel); }

// ---------------- lifecycle ----------------

void Entity::Visit(FieldVisitor& v) {
    v.Field("name", name);
    v.Field("isBossy", isBossy);
    v.Field("weapon", weapon);
    v.Field("stats", stats);
    v.Field("armoredOnly", armoredOnly);
    v.Field("unarmoredOnly", unarmoredOnly);
    v.Field("onDeathParticleName", onDeathParticleName);
    v.Field("deathSounds", deathSounds);
}

size_t Entity::LiveCount() { return gLiveEntities; }

Entity::Entity() { ++gLiveEntities; }
Entity::~Entity() { --gLiveEntities; }

void Entity::Awake() {
    effects.clear();
    effectsToAdd.clear();
    effectsToRemove.clear();
    attackedBy.clear();
    body = GetComponent<EntityBody>();
    ai = GetComponent<EntityAI>();
    // Levels come before the health fill, because `MaxHP` depends on the health level. `SetLevel`
    // alone would only rescale the old `CurrentHP` and leave a fresh entity at 0.
    SetLevel(stats.defaultLevel, stats.defaultLevel);
    stats.CurrentHP = stats.MaxHP();
    if (auto* bar = gameObject()->GetComponentInChildren<HPBar>(true)) bar->entity = this;
}

void Entity::OnDestroy() {
    // Attachments of effects that outlive this host (shared ones) must not linger in the scene.
    for (auto& e : effects) e->RemoveSpawnedObjects();
    // Dropping the lists releases this entity's share of each effect without calling `EndEffect`;
    // the attachments are gone by then.
    effects.clear();
    effectsToAdd.clear();
    effectsToRemove.clear();
    onDeathAction.clear();
}

bool Entity::LocationPaused() {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return loc && loc->PauseReasons > 0;
}

void Entity::Update() {
    if (LocationPaused()) return;
    // Pruning runs only on frames that draw 0, so an outdated attacker can still be counted for a
    // while after its time is up.
    if (Random::Range(0, 10) == 0) PruneAttackedBy();

    // Take the queue: effects queued from here on (a burn tick that kills queues the death
    // effect) wait for the next frame instead of being dropped with this frame's batch.
    std::vector<StatusEffectPtr> adding = std::exchange(effectsToAdd, {});
    // The loop runs over the local batch, not over `effects`, so an `InitEffect` that adds or
    // replaces effects at once doesn't disturb it. The effect is already in the list when it
    // starts.
    for (auto& e : adding) {
        InsertEffect(e);
        e->InitEffect(*this);
    }

    float dt = Time::deltaTime();
    // From here until the matching decrement, `AddEffectImmediate` only queues. The counter is a
    // number and not a flag because a tick can deal damage, which starts a nested walk over the
    // same list.
    ++walking_;
    for (size_t i = 0; i < effects.size(); ++i) {
        StatusEffect& e = *effects[i];
        if (e.autoend) {
            e.timeLeft -= dt;
            // An expiring effect is only queued here and still gets its tick below. With 0.01 s
            // left and a frame of 0.02 s it drops to -0.01, ticks once more and ends after the
            // walk.
            if (e.timeLeft < 0) effectsToRemove.push_back(effects[i]);
        }
        if (e.onTick) e.onTick(*this);
    }
    --walking_;

    if (!effectsToRemove.empty()) {
        // Hold the queued effects while they end: a handler may drop the last other owner.
        std::vector<StatusEffectPtr> ending;
        // Collecting from `effects` and not from the queue means an effect queued twice ends once,
        // and one this entity doesn't hold is ignored. Effects end in list order.
        for (auto& e : effects)
            if (std::find(effectsToRemove.begin(), effectsToRemove.end(), e) != effectsToRemove.end())
                ending.push_back(e);
        // All handlers run before anything is erased, so during `EndEffect` the other ending
        // effects are still found by `HasEffect`.
        for (auto& e : ending) e->EndEffect(*this);
        for (auto& e : ending) EraseEffect(e.get());
    }
    effectsToRemove.clear();

    // Comes after the removals, so an effect that expired this frame can no longer hold back the
    // AI.
    if (DispatchLogic()) return;
    if (auto* a = ai.Get()) a->Logic();
}

void Entity::PruneAttackedBy() {
    float now = Time::time();
    // An entry goes when its attacker no longer exists or last struck more than 3 seconds ago: a
    // strike at 10.0 is kept at 13.0 and dropped after that.
    std::erase_if(attackedBy, [now](const auto& entry) { return !entry.first.Get() || entry.second < now - 3.0f; });
}

// ---------------- effects ----------------

void Entity::InsertEffect(const StatusEffectPtr& e) {
    // The binary search needs the list already sorted, so insertions have to go through here. The
    // order decides which handler gets the first say in the dispatch walks.
    auto it = std::lower_bound(effects.begin(), effects.end(), e, StatusEffect::order());
    if (it != effects.end() && it->get() == e.get()) return;  // the same instance is held once
    effects.insert(it, e);
}

void Entity::EraseEffect(const StatusEffect* e) {
    std::erase_if(effects, [e](const StatusEffectPtr& p) { return p.get() == e; });
}

bool Entity::HasEffect(const StatusEffect* e) const {
    return std::any_of(effects.begin(), effects.end(), [e](const StatusEffectPtr& p) { return p.get() == e; });
}

// Both halves are queued. Called outside `Update`, the new effect starts and ticks before the
// replaced ones end in that same update; `AddEffectImmediate` ends the old ones first. The
// predicate is tested against held effects, not against those still waiting in the queue.
void Entity::AddEffect(StatusEffectPtr e, const EffectPredicate& overrideEffect) {
    if (!e) return;
    if (overrideEffect)
        for (auto& cur : effects)
            if (overrideEffect(*cur)) effectsToRemove.push_back(cur);
    effectsToAdd.push_back(std::move(e));
}

void Entity::AddEffectImmediate(StatusEffectPtr e, const EffectPredicate& overrideEffect) {
    if (!e) return;
    if (walking_ > 0) {
        // Changing the set inside its own walk would invalidate the walk; the replacement
        // then happens at this entity's next frame instead.
        AddEffect(std::move(e), overrideEffect);
        return;
    }
    std::vector<StatusEffectPtr> replaced;
    if (overrideEffect)
        for (auto& cur : effects)
            if (overrideEffect(*cur)) replaced.push_back(cur);
    // Replaced effects end before the new one starts, so whatever their handlers undo is undone
    // before `InitEffect` sets it again.
    for (auto& r : replaced) r->EndEffect(*this);
    for (auto& r : replaced) EraseEffect(r.get());
    InsertEffect(e);
    e->InitEffect(*this);
}

void Entity::RemoveEffect(StatusEffectPtr e) {
    if (e) effectsToRemove.push_back(std::move(e));
}

bool Entity::DispatchLogic() {
    ++walking_;
    bool held = false;
    // The first effect whose logic returns true takes the frame: later effects aren't asked and
    // the AI doesn't run.
    for (size_t i = 0; i < effects.size() && !held; ++i)
        if (effects[i]->HasLogic()) held = effects[i]->CallLogic(*this);
    --walking_;
    return held;
}

// Handlers edit `source` in place, so each one sees the changes of those before it, and a handler
// returning true keeps the rest from changing it further.
void Entity::DispatchDamage(StatusEffect::EffectHook hook, DamageSource& source) {
    ++walking_;
    for (size_t i = 0; i < effects.size(); ++i) {
        const auto& h = effects[i]->DamageHook(hook);
        if (h && h(source)) break;
    }
    --walking_;
}

void Entity::DispatchSpeed(StatusEffect::EffectHook hook, FloatWrapper& value) {
    ++walking_;
    for (size_t i = 0; i < effects.size(); ++i) {
        const auto& h = effects[i]->SpeedHook(hook);
        if (h && h(value)) break;
    }
    --walking_;
}

void Entity::DispatchGivenDamage(DamageSource& source, StatusEffect::EffectHook hitHook, Entity* on) {
    ++walking_;
    for (size_t i = 0; i < effects.size(); ++i) {
        StatusEffect& e = *effects[i];
        const auto& given = e.DamageHook(StatusEffect::EffectHook::ModifyGivenDamage);
        // A true result here also skips this effect's own hit hook, not just the effects after it.
        if (given && given(source)) break;
        const auto& hit = e.HitHook(hitHook);
        if (hit && hit(this, on)) break;
    }
    --walking_;
}

// ---------------- damage ----------------

double Entity::RecieveDamage(DamageSource& source) {
    if (LocationPaused()) return 0;
    // Must run before the subtraction, since the hooks may change `source.amount`.
    DispatchDamage(StatusEffect::EffectHook::ModifyDamage, source);
    stats.CurrentHP -= source.amount;
    if (!stats.isDead)
        if (auto* pm = ParticleManager::Instance()) pm->SpawnDamage(OffsetBody::ToRenderSpace(OverHead()), source);
    if (stats.CurrentHP <= 0 && !stats.isDead) {
        // `OnDeath` has to run before `isDead` is set, because it returns at once for a dead
        // entity. With 5 HP and a hit of 8, health goes to -3 and this branch runs; later hits
        // still lower health but skip it.
        OnDeath(source);
        stats.isDead = true;
        // The dealer is held by reference and may be gone when its hit lands, for instance after a
        // delayed effect tick.
        if (Entity* dealer = source.dealer.Get())
            if (dealer->onKillAction) dealer->onKillAction(*this);
    }
    return source.amount;
}

void Entity::OnDeath(DamageSource& source) {
    if (stats.isDead) return;
    BattleSounds::PlayRandom(deathSounds);
    // Subscribers may unsubscribe or destroy things; run over a copy.
    auto actions = onDeathAction;
    for (auto& a : actions)
        if (a) a(*this, source);
    if (auto* pm = ParticleManager::Instance())
        pm->SpawnEffect(onDeathParticleName, OffsetBody::ToRenderSpace(BodyPosition()));
    for (auto& e : effects) e->RemoveSpawnedObjects();
    // Only queued: the death effect starts when a later `Update` takes the queue, so the entity
    // stays in the scene until the timeout below destroys it.
    AddEffect(StatusEffect::Dead());
    // The callback captures a `Ref`, not a pointer, because the object may be destroyed by other
    // means within the two seconds.
    Ref<GameObject> self(gameObject());
    Utils::SetTimeout(
        [self] {
            if (GameObject* g = self.Get()) g->scene().Destroy(g);
        },
        2.0f, false, false);
}

void Entity::EnterDeathState() {
    if (EntityBody* b = body.Get()) {
        // Gravity goes off along with the solid collider; a trigger no longer rests on the ground,
        // so the body would fall through it.
        b->SetUseGravity(false);
        b->SetColliderTrigger(true);
    }
    std::vector<SpriteRenderer*> sprites;
    gameObject()->GetComponentsInChildren<SpriteRenderer>(sprites, false);
    for (auto* s : sprites)
        if (s->enabled()) s->SetEnabled(false);
    stats.isDead = true;
}

void Entity::Heal(double amount) {
    // Healing stops at the maximum, and the popup shows what was really added: 30 points at 90 of
    // 100 HP add and show 10.
    double added = std::min(amount, stats.MaxHP() - stats.CurrentHP);
    stats.CurrentHP += added;
    if (auto* pm = ParticleManager::Instance()) pm->SpawnHeal(OffsetBody::ToRenderSpace(OverHead()), added);
}

// ---------------- commands ----------------

void Entity::GoTowards(Vector3 pos) {
    EntityBody* b = body.Get();
    if (!b) return;
    b->DerenderAttack();
    // The hooks change this local copy, never the stats, so a slow doesn't compound when the
    // command is repeated.
    FloatWrapper speed{stats.MovementSpeed()};
    DispatchSpeed(StatusEffect::EffectHook::ModifySpeed, speed);
    b->agentTarget = pos;
    b->SetSpeed(speed.value);
    b->WalkReverse = false;
}

void Entity::GoAway(Vector3 pos) {
    EntityBody* b = body.Get();
    if (!b) return;
    b->DerenderAttack();
    FloatWrapper speed{stats.MovementSpeed()};
    DispatchSpeed(StatusEffect::EffectHook::ModifySpeed, speed);
    b->WalkReverse = true;
    // Mirrors the threat through the body: standing at x 3 with the threat at x 1, it heads for x
    // 5. `WalkReverse` keeps the sprite turned towards the threat meanwhile.
    b->SetDestination(b->position + (b->position - pos));
    b->SetSpeed(speed.value);
}

void Entity::StandStill() {
    if (EntityBody* b = body.Get()) GoTowards(b->position);
}

void Entity::Attack(Entity* target, bool stealthy) {
    EntityBody* b = body.Get();
    if (!target || !b) return;
    if (!stealthy) target->GetTargeted(this);
    b->SetSpeed(stats.MovementSpeed());
    // The body's own position as destination makes it stop to strike.
    b->SetDestination(b->position);
    b->RenderAttack(FinalAttackSpeed());
    b->WalkReverse = false;
    Weapon* w = weapon.Get();
    if (!w) return;
    // A refused use ends the animation only if the weapon is ready. While it isn't, the attack
    // pose stays on between strikes.
    if (!w->Use(this, target, false) && w->IsReady()) b->DerenderAttack();
}

float Entity::FinalAttackSpeed() {
    FloatWrapper mult{stats.AttackSpeedMult()};
    DispatchSpeed(StatusEffect::EffectHook::ModifyAttackSpeed, mult);
    return mult.value;
}

void Entity::Knockback(Vector3 direction, float duration, float speed) {
    // Speed times duration turns the direction into a displacement: speed 4 for 0.5 s gives a
    // vector of length 2.
    AddEffect(std::make_shared<KnockbackEffect>(direction.Normalized() * speed * duration, duration));
}

// ---------------- targeting ----------------

void Entity::GetTargeted(Entity* by) {
    if (!by) return;
    float now = Time::time();
    // Each attacker has one entry whose time is refreshed, so `AttackedCount` counts attackers and
    // not strikes.
    for (auto& entry : attackedBy)
        if (entry.first.Get() == by) {
            entry.second = now;
            return;
        }
    attackedBy.emplace_back(by, now);
}

float Entity::Distance(const Entity* e) const {
    // A missing entity counts as infinitely far, so it loses a nearest-target comparison to any
    // real one.
    if (!e) return kInfinity;
    return Vector3::Distance(transform().position(), e->transform().position());
}

float Entity::Distance(Vector3 v) const { return Vector3::Distance(transform().position(), v); }

float Entity::DistanceZ(Vector3 v) const { return std::fabs(v.z - transform().position().z); }

Vector3 Entity::BodyPosition() const {
    if (EntityBody* b = body.Get()) return b->position;
    return transform().position();
}

Vector3 Entity::Center() const {
    EntityBody* b = body.Get();
    return BodyPosition() + (b ? b->ColliderCenter() : Vector3{});
}

Vector3 Entity::OverHead() const {
    EntityBody* b = body.Get();
    // Twice the centre offset reaches the capsule's top when its bottom sits at the body's origin:
    // a centre 1 unit up gives a point 2 units up.
    return BodyPosition() + (b ? b->ColliderCenter() * 2.0f : Vector3{});
}

bool Entity::InArmory() const { return std::fabs(BodyPosition().x) > kArmoryEdge; }

// ---------------- look and levels ----------------

void Entity::ShowArmor(bool show) {
    for (auto& r : armoredOnly)
        if (auto* g = r.Get()) g->SetActive(show);
    for (auto& r : unarmoredOnly)
        if (auto* g = r.Get()) g->SetActive(!show);
    // Needs to follow the switches above, as they change which child objects are active.
    if (auto* b = body.Get()) b->UpdateChildSprites();
}

void Entity::SetLevel(int newHpLevel, int newDmgLevel) {
    stats.DamageLevel = newDmgLevel;
    stats.SetHealthLevel(newHpLevel);
    // Crit and speed share 10 points, rolled again on each call: CritLevel 4 leaves SpeedLevel 6,
    // a 2% crit chance and 1.06 times the base speeds.
    stats.CritLevel = Random::Range(0, 11);
    stats.SpeedLevel = 10 - stats.CritLevel;
}

double Entity::DPSAtLevel(int level) const {
    // Both multipliers use the level passed in, not the entity's stored levels, so it can rate a
    // level the entity doesn't have. Without a weapon the result is 0.
    Weapon* w = weapon.Get();
    return static_cast<double>(stats.AttackSpeedMultAtLevel(level)) * stats.AttackDamageMultAtLevel(level) *
           (w ? w->DPS() : 0.0);
}

}  // namespace km
