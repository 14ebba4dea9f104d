#pragma once
// The standing effects of the berserk, flaming-arrows and flaming-swords powerups. The hero
// army gives each of these single instances to every hero it enlists, so they sit on all
// heroes all the time; activating a powerup only adds a handler to its instance for a while
// (Activate*), which then acts on every hero on the field, newcomers included.

#include "battle/StatusEffect.h"

namespace km {

class PowerupEffects {
public:
    static const StatusEffectPtr& BerserkCurrent();         // priority 1000
    static const StatusEffectPtr& FlamingArrowsCurrent();   // priority 10
    static const StatusEffectPtr& FlamingSwordsCurrent();   // priority 10

    // Attack speed × 1.7 for `seconds`; false while already active.
    static bool ActivateBerserk(float seconds = 10);
    // Every projectile (arrows) or melee (swords) hit of a hero burns its target for 2 s,
    // for `seconds`. False while the handler of an earlier activation is still present.
    static bool ActivateFlamingArrows(float seconds = 20);
    static bool ActivateFlamingSwords(float seconds = 20);
    static bool BerserkActive();

    // Takes every activation's handler off the standing effects. The handlers outlive the
    // scene that activated them (the effects are process-wide, the timeouts that would remove
    // them are not), so a fresh run in the same process starts with none.
    static void ResetState();
};

}  // namespace km
