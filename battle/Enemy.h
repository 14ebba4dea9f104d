#pragma once
// A combatant of a wave. When it dies it pays the experience and gold its wave gave it.

#include "battle/Entity.h"

namespace km {

class Enemy : public Entity {
public:
    KM_COMPONENT(Enemy)

    double baseReward = 0;  // template slot; the wave sets `reward`
    float xp = 0;           // experience granted on death
    double reward = 0;      // gold granted on death

    double Reward() const { return reward; }
    void SetReward(double r) { reward = r; }

    void Visit(FieldVisitor& v) override;
    EntityAI::TargetFraction Fraction() const override { return EntityAI::TargetFraction::Enemies; }
    Army* NotMyArmy() const override;
    Army* MyArmy() const override;
    double RecieveDamage(DamageSource& source) override { return Entity::RecieveDamage(source); }
    void OnTap() override {}

protected:
    void OnDeath(DamageSource& source) override;
};

}  // namespace km
