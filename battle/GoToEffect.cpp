/*
 * Gives the walk order anew each time the logic hook runs and then tests the distance, so the host
 * keeps heading for target even if something else changed its destination in between.
 */
#include "battle/GoToEffect.h"

#include "battle/Entity.h"
#include "battle/EntityBody.h"

namespace km {

GoToEffect::GoToEffect(Vector3 target_, std::function<void(Entity&)> onReach_, float radius)
    : StatusEffect(1000.0f, -1.0f), target(target_), onReach(std::move(onReach_)), reachRadius(radius) {
    SetLogicHook([this](Entity& host) {
        host.GoTowards(target);
        EntityBody* body = host.body.Get();
        if (body && body->ReachedDestination(reachRadius)) {
            host.RemoveEffect(shared_from_this());
            if (onReach) onReach(host);
        }
        return true;
    });
}

}  // namespace km
