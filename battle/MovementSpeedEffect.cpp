/*
 * Multiplies walking speed by `x`, read through `this` on each call so that later changes count.
 */
#include "battle/MovementSpeedEffect.h"

#include "core/Wrappers.h"

namespace km {

MovementSpeedEffect::MovementSpeedEffect(float f) : StatusEffect(1.0f, -1.0f), x(f) {
    SetSpeedHook(EffectHook::ModifySpeed, [this](FloatWrapper& speed) {
        speed.value *= x;
        return false;
    });
}

}  // namespace km
