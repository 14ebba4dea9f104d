#pragma once
// A combatant of the player's side: forged in a workshop (or summoned) and enlisted by the
// hero army.

#include <string>

#include "battle/Entity.h"

namespace km {

class Hero : public Entity {
public:
    KM_COMPONENT(Hero)

    std::string onSuperheroParticle = "onSuperheroEnter";

    void Visit(FieldVisitor& v) override;
    EntityAI::TargetFraction Fraction() const override { return EntityAI::TargetFraction::Heros; }
    Army* NotMyArmy() const override;
    Army* MyArmy() const override;
    // Sent to every hero when a superhero is summoned; heroes take no action on it.
    void OnSuperheroEnter() {}
};

}  // namespace km
