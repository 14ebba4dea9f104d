#pragma once
// Something a weapon or a powerup launches at one target. It can hit nothing but that target,
// and at most once; it destroys itself when it falls below the ground.

#include <string>

#include "battle/DamageSource.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/physics/TriggerListener.h"

namespace km {

class Entity;

class Projectile : public Component, public ITriggerListener {
public:
    KM_COMPONENT(Projectile)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Projectiles;

    bool hasHit = false;
    float damage = 25;
    Ref<Entity> caster;  // null for powerup rains
    Ref<Entity> target;
    std::string hitSound = "ArrowHit";

    Projectile();
    ~Projectile() override;

    virtual DamageSource::Type DamageType() const { return DamageSource::Type::PHYSICAL; }
    virtual void OnTargetHit();
    void Init(Entity* caster, Entity* target);

    void Visit(FieldVisitor& v) override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    // Live projectiles, for tests that check nothing outlives its end.
    static size_t LiveCount();

protected:
    void DestroySelf();
    // The caster's damage factor at launch: used when the caster is gone by the time of the hit.
    double casterDamageMult_ = 1;
    bool hasCaster_ = false;
    bool touched_ = false;  // the target was touched; the hit lands in the next update
};

}  // namespace km
