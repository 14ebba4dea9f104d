#pragma once
// The host is lifted off the field, spinning, and dies once it is high enough. Its body stops
// steering for as long as the effect holds it.

#include "battle/StatusEffect.h"

namespace km {

class AbductEffect : public StatusEffect {
public:
    AbductEffect();
};

}  // namespace km
