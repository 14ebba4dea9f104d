#pragma once
// Walks the host to a point, holding its AI, and removes itself on arrival (then calls
// onReach). Used for scripted walks such as the workshop's choreography.

#include <functional>

#include "battle/StatusEffect.h"
#include "engine/Math.h"

namespace km {

class GoToEffect : public StatusEffect {
public:
    GoToEffect(Vector3 target, std::function<void(Entity&)> onReach, float radius);

    Vector3 target;
    std::function<void(Entity&)> onReach;  // may be empty
    float reachRadius;
};

}  // namespace km
