#pragma once
// A stagger after a melee blow: the host's AI pauses for the duration while its body keeps its
// last destination and speed. The push itself is kept as a velocity for whoever wants to show it.

#include "battle/StatusEffect.h"
#include "engine/Math.h"

namespace km {

class KnockbackEffect : public StatusEffect {
public:
    KnockbackEffect(Vector3 knockback, float duration);

    Vector3 displace;  // knockback / duration
};

}  // namespace km
