#pragma once
// Ice: the host stands still, cannot be made to walk and its animations stop. The highest
// priority in use, so it holds the logic and overwrites the speed before anything else asks.

#include "battle/StatusEffect.h"

namespace km {

class FrozenEffect : public StatusEffect {
public:
    explicit FrozenEffect(float d);
};

}  // namespace km
