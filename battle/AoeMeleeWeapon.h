#pragma once
// A melee weapon whose blow hits every entity of the chosen fractions around its target
// (the mage's burst). The main target is hit only if its own fraction is among them.

#include "battle/EntityAI.h"
#include "battle/MeleeWeapon.h"

namespace km {

class AoeMeleeWeapon : public MeleeWeapon {
public:
    KM_COMPONENT(AoeMeleeWeapon)

    float radius = 2;
    EntityAI::TargetFraction hitFractions = EntityAI::TargetFraction::None;

    // One damage record for every victim, in the order of the query: a handler that changes
    // the amount (a shield) changes it for the victims after it.
    void ApplyDamage(Entity* target, DamageSource& source) override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
