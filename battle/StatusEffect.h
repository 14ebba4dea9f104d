#pragma once
// A timed or permanent modifier attached to one or more entities. It can change the damage
// its host takes or deals, how fast the host walks or strikes, whether the host's AI runs at
// all, and it can react to the host's hits. Hosts keep their effects ordered by `Order`
// (highest priority first) and ask the handlers at fixed points of their frame.
//
// Effects are shared objects (std::shared_ptr): one instance may sit on many hosts at once
// (the battle-speed effect, the powerups' standing effects). Shared instances are permanent
// and their handlers keep no per-host state, because every host ticks them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Ref.h"

namespace km {

class Entity;
class GameObject;
struct DamageSource;
struct FloatWrapper;

class StatusEffect : public std::enable_shared_from_this<StatusEffect> {
public:
    enum class EffectHook {
        ModifyLogic = 0,        // (Entity host) -> true skips the host's AI this frame
        ModifyDamage = 1,       // (DamageSource) on the receiving host, before health drops
        ModifyGivenDamage = 2,  // (DamageSource) on the dealing host, before the target takes it
        ModifySpeed = 3,        // (FloatWrapper speed)
        ModifyAttackSpeed = 4,  // (FloatWrapper multiplier)
        OnMeleeHit = 5,         // (Entity by, Entity on)
        OnProjectileHit = 6,    // (Entity caster, Entity target)
    };
    static constexpr size_t kHookCount = 7;

    using HostHandler = std::function<bool(Entity&)>;
    using DamageHandler = std::function<bool(DamageSource&)>;
    using SpeedHandler = std::function<bool(FloatWrapper&)>;
    using HitHandler = std::function<bool(Entity*, Entity*)>;

    // A negative duration makes the effect permanent.
    StatusEffect(float pri, float dur);
    virtual ~StatusEffect();
    StatusEffect(const StatusEffect&) = delete;
    StatusEffect& operator=(const StatusEffect&) = delete;

    float timeLeft = -1;
    float duration = 0;
    bool autoend = false;
    HostHandler onStart;
    HostHandler onEnd;
    HostHandler onTick;
    std::vector<Ref<GameObject>> spawnedObjects;
    float priority = 1;

    // Hook handlers, at most one per hook. Setting one replaces the previous handler.
    void SetLogicHook(HostHandler h) { logic_ = std::move(h); }
    void SetDamageHook(EffectHook hook, DamageHandler h);   // ModifyDamage or ModifyGivenDamage
    void SetSpeedHook(EffectHook hook, SpeedHandler h);     // ModifySpeed or ModifyAttackSpeed
    void SetHitHook(EffectHook hook, HitHandler h);         // OnMeleeHit or OnProjectileHit
    void RemoveHook(EffectHook hook);
    bool HasHook(EffectHook hook) const;

    // Dispatch helpers: false when the effect has no handler for the hook.
    bool HasLogic() const { return static_cast<bool>(logic_); }
    bool CallLogic(Entity& host) const { return logic_(host); }
    const DamageHandler& DamageHook(EffectHook hook) const;
    const SpeedHandler& SpeedHook(EffectHook hook) const;
    const HitHandler& HitHook(EffectHook hook) const;

    // The host calls these when the effect enters and leaves its set.
    void InitEffect(Entity& host);
    void EndEffect(Entity& host);
    void RemoveSpawnedObjects();
    void RegisterObject(GameObject* g, Entity* toUpdate = nullptr);

    // The death effect every entity receives when it dies.
    static std::shared_ptr<StatusEffect> Dead();
    // A plain effect with the same priority, duration and handlers (shared, not duplicated).
    // A permanent original has duration 0, so its copy ends at its first tick.
    std::shared_ptr<StatusEffect> Copy() const;

    // Stable per-instance key: ties between equal priorities are broken by creation order.
    uint64_t Identity() const { return identity_; }

    // Highest priority first; equal priorities by identity, ascending. Two distinct instances
    // never compare equal.
    struct OrderByPriority {
        bool operator()(const std::shared_ptr<StatusEffect>& a, const std::shared_ptr<StatusEffect>& b) const {
            if (a->priority != b->priority) return a->priority > b->priority;
            return a->identity_ < b->identity_;
        }
    };
    static OrderByPriority order() { return {}; }

    // Shared effects and attachments created, for tests that check nothing outlives its end.
    static size_t LiveCount();

protected:
    // Spawns the named particle effect on the host's body renderer, parented to the host,
    // scaled by the body's largeness, and registers it (burning, frozen, invulnerable).
    void AttachVisual(Entity& host, const char* particleName);

private:
    uint64_t identity_;
    HostHandler logic_;
    std::array<DamageHandler, 2> damage_;  // ModifyDamage, ModifyGivenDamage
    std::array<SpeedHandler, 2> speed_;    // ModifySpeed, ModifyAttackSpeed
    std::array<HitHandler, 2> hit_;        // OnMeleeHit, OnProjectileHit
    std::shared_ptr<const StatusEffect> origin_;  // a copy keeps the effect its handlers refer to
};

using StatusEffectPtr = std::shared_ptr<StatusEffect>;

}  // namespace km
