#pragma once
// Ranged AI: shoots at the farthest opponent on the field and backs away from opponents that
// come too close while its weapon is ready. Its target survives frames without candidates.

#include "battle/EntityAI.h"

namespace km {

class RangedEntityAI : public EntityAI {
public:
    KM_COMPONENT(RangedEntityAI)

    TargetFraction enemies = TargetFraction::None;
    float dangerDistance = 2;
    Ref<Entity> target;

    void Visit(FieldVisitor& v) override;
    void Logic() override;
};

}  // namespace km
