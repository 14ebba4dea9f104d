#pragma once
// Holds the host where it stands, its AI paused, until someone removes the effect.

#include "battle/StatusEffect.h"

namespace km {

class StandStillEffect : public StatusEffect {
public:
    StandStillEffect();
};

}  // namespace km
