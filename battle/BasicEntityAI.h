#pragma once
// Melee AI: closes in on the nearest suitable opponent, preferring its own lane, and spreads
// melee attackers so that no opponent has more than three at once.

#include "battle/EntityAI.h"

namespace km {

class BasicEntityAI : public EntityAI {
public:
    KM_COMPONENT(BasicEntityAI)

    TargetFraction enemies = TargetFraction::None;
    Ref<Entity> target;

    void Visit(FieldVisitor& v) override;
    void Logic() override;
};

}  // namespace km
