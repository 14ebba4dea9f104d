#pragma once
// A permanent walking-speed factor. `x` may be changed while the effect is attached; the
// workshops tune their walkers this way.

#include "battle/StatusEffect.h"

namespace km {

class MovementSpeedEffect : public StatusEffect {
public:
    explicit MovementSpeedEffect(float f);

    float x;
};

}  // namespace km
