/*
 * Turns a push and its duration into a velocity, and pauses the host's AI with a logic hook that
 * returns true.
 */
#include "battle/KnockbackEffect.h"

namespace km {

// A duration of zero or less gives a zero velocity instead of a division by it.
KnockbackEffect::KnockbackEffect(Vector3 knockback, float duration)
    : StatusEffect(100.0f, duration), displace(duration > 0 ? knockback / duration : Vector3{}) {
    SetLogicHook([](Entity&) { return true; });
}

}  // namespace km
