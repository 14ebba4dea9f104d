/*
 * Zeroes every damage amount that passes its hook and attaches the shield visual once the effect
 * starts.
 */
#include "battle/InvulnerableEffect.h"

#include "battle/DamageSource.h"

namespace km {

InvulnerableEffect::InvulnerableEffect(float duration) : StatusEffect(0.0f, duration) {
    SetDamageHook(EffectHook::ModifyDamage, [](DamageSource& source) {
        source.amount = 0;
        return false;
    });
    // The visual waits for the start because the constructor has no host to attach it to.
    onStart = [this](Entity& host) {
        AttachVisual(host, "Shield");
        return false;
    };
}

}  // namespace km
