#pragma once
// Fire: the host panics (runs to and fro at twice its speed, its AI held, turning back short of
// the workshop column) and loses 1% of its maximum health every half second of game time, the
// first tick at once.

#include "battle/StatusEffect.h"
#include "core/AnimateFloat.h"

namespace km {

class BurningEffect : public StatusEffect {
public:
    explicit BurningEffect(float dur);

    float period = 0.5f;
    float percent = 0.01f;
    bool right;           // which way the panic run goes; flips now and then
    AnimateFloat ticking;  // 1 right after a damage tick, back at 0 when the next one is due
};

}  // namespace km
