#pragma once
// Every combatant on the battlefield is an Entity: it owns the combat stats, the set of status
// effects, and reaches its weapon, movement body and AI. It runs the damage pipeline from hit
// to death and turns the AI's decisions into commands for its body. `Hero` and `Enemy` are the
// two kinds placed on combatants; the base is never used alone.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/DamageSource.h"
#include "battle/EntityAI.h"
#include "battle/StatusEffect.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace km {

class Army;
class EntityBody;
class HPBar;
class Weapon;

class Entity : public Component {
public:
    KM_COMPONENT(Entity)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Entities;

    // Combat stats: base values come from the template, levels from the spawner.
    struct Stats {
        int DamageLevel = 0;
        int CritLevel = 0;
        int SpeedLevel = 0;
        int defaultLevel = 0;
        double baseMaxHP = 100;
        float baseMovementSpeed = 1;
        float baseAttackSpeed = 1;
        double baseAttackDamage = 1;
        double CurrentHP = 0;  // may go below 0 on the killing hit
        bool isDead = false;

        int HealthLevel() const { return healthLevel_; }
        // Keeps the health fraction, so a fresh entity stays at full health when levelled.
        void SetHealthLevel(int level);

        double MaxHPAtLevel(int level) const;
        double MaxHP() const { return MaxHPAtLevel(healthLevel_); }
        double AttackDamageMultAtLevel(int level) const;
        double AttackDamageMult() const { return AttackDamageMultAtLevel(DamageLevel); }
        float MovementSpeedAtLevel(int level) const;
        float MovementSpeed() const { return MovementSpeedAtLevel(SpeedLevel); }
        float AttackSpeedMultAtLevel(int level) const;
        float AttackSpeedMult() const { return AttackSpeedMultAtLevel(SpeedLevel); }
        static float CritChanceAtLevel(int level) { return 0.005f * static_cast<float>(level); }
        float CritChance() const { return CritChanceAtLevel(CritLevel); }
        bool CheckCrit() const;
        static double IfCritMultipler(bool crit) { return crit ? 3.0 : 1.0; }

        void Visit(FieldVisitor& v) {
            v.Field("defaultLevel", defaultLevel);
            v.Field("baseMaxHP", baseMaxHP);
            v.Field("baseMovementSpeed", baseMovementSpeed);
            v.Field("baseAttackSpeed", baseAttackSpeed);
            v.Field("baseAttackDamage", baseAttackDamage);
        }

    private:
        int healthLevel_ = 0;
    };

    using DeathAction = std::function<void(Entity&, DamageSource&)>;

    Entity();
    ~Entity() override;

    // ---- template-set ----
    std::string name;
    bool isBossy = false;
    Ref<Weapon> weapon;
    Stats stats;
    std::vector<Ref<GameObject>> armoredOnly;
    std::vector<Ref<GameObject>> unarmoredOnly;
    std::string onDeathParticleName = "DefaultDeath";
    std::vector<std::string> deathSounds = {"die_0", "die_1", "die_2", "die_3", "die_4"};

    // ---- state ----
    bool IsEnlisted = false;
    Ref<EntityAI> ai;
    Ref<EntityBody> body;
    std::vector<StatusEffectPtr> effects;  // kept in StatusEffect::order
    std::vector<StatusEffectPtr> effectsToAdd;
    std::vector<StatusEffectPtr> effectsToRemove;
    std::vector<DeathAction> onDeathAction;  // every subscriber runs once, at death
    std::function<void(Entity&)> onKillAction;
    std::vector<std::pair<Ref<Entity>, float>> attackedBy;  // attacker, game time of its latest strike

    void Visit(FieldVisitor& v) override;

    // ---- kinds ----
    virtual EntityAI::TargetFraction Fraction() const { return EntityAI::TargetFraction::Neutral; }
    virtual Army* NotMyArmy() const { return nullptr; }
    virtual Army* MyArmy() const { return nullptr; }
    virtual void OnTap() {}

    // ---- damage ----
    // Returns the amount finally applied; 0 (and nothing changes) while the location is paused.
    virtual double RecieveDamage(DamageSource& source);
    void Heal(double amount);

    // ---- commands from the AI and the effects ----
    void Attack(Entity* target, bool stealthy);
    void GoTowards(Vector3 pos);
    void GoAway(Vector3 pos);
    void StandStill();  // GoTowards where the body stands
    void Knockback(Vector3 direction, float duration, float speed);
    float FinalAttackSpeed();

    // ---- targeting bookkeeping ----
    void GetTargeted(Entity* by);
    int AttackedCount() const { return static_cast<int>(attackedBy.size()); }
    float Distance(const Entity* e) const;
    float Distance(Vector3 v) const;
    float DistanceZ(Vector3 v) const;

    // ---- places ----
    Vector3 Center() const;
    Vector3 OverHead() const;
    // Beyond this distance from the field's middle lies the workshop column, not the battle.
    static constexpr float kArmoryEdge = 10.0f;
    bool InArmory() const;
    Vector3 BodyPosition() const;

    // ---- look and levels ----
    void ShowArmor(bool show);
    void SetLevel(int newHpLevel, int newDmgLevel);
    double DPSAtLevel(int level) const;

    // ---- effects ----
    using EffectPredicate = std::function<bool(const StatusEffect&)>;
    void AddEffect(StatusEffectPtr e, const EffectPredicate& overrideEffect = {});
    void AddEffectImmediate(StatusEffectPtr e, const EffectPredicate& overrideEffect = {});
    void RemoveEffect(StatusEffectPtr e);
    bool HasEffect(const StatusEffect* e) const;
    // Matches effects of the same class as T, for the no-stacking refresh rule.
    template <class T>
    static EffectPredicate SameClass() {
        return [](const StatusEffect& e) { return dynamic_cast<const T*>(&e) != nullptr; };
    }

    // ---- hook dispatch: walk the effects in order, stop at the first handler that says true ----
    bool DispatchLogic();
    void DispatchDamage(StatusEffect::EffectHook hook, DamageSource& source);
    void DispatchSpeed(StatusEffect::EffectHook hook, FloatWrapper& value);
    // The dealer's walk of a hit: ModifyGivenDamage then the hit hook of each effect.
    void DispatchGivenDamage(DamageSource& source, StatusEffect::EffectHook hitHook, Entity* on);

    // The death effect's start: no gravity, pass-through collider, hidden sprites.
    void EnterDeathState();

    // Live entities, for tests that check nothing outlives its end.
    static size_t LiveCount();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

protected:
    virtual void OnDeath(DamageSource& source);
    static bool LocationPaused();

private:
    void PruneAttackedBy();
    void InsertEffect(const StatusEffectPtr& e);
    void EraseEffect(const StatusEffect* e);
    int walking_ = 0;  // > 0 while a walk of `effects` is running
};

template <>
struct EnumNames<DamageSource::Type> {
    static constexpr std::string_view names[] = {"PHYSICAL", "MAGICAl", "TRUE"};
};

}  // namespace km
