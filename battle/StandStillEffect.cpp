/*
 * Stops the host each time its logic hook runs, and returns true to keep the AI paused.
 */
#include "battle/StandStillEffect.h"

#include "battle/Entity.h"

namespace km {

StandStillEffect::StandStillEffect() : StatusEffect(1000.0f, -1.0f) {
    SetLogicHook([](Entity& host) {
        host.StandStill();
        return true;
    });
}

}  // namespace km
