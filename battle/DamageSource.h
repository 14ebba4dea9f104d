#pragma once
// One hit on its way from a dealer to a receiver. It is made per hit and handed by reference
// through the dealer's and the receiver's status-effect hooks, which may change `amount`.

#include "engine/Ref.h"

namespace km {

class Entity;

struct DamageSource {
    // Carried for information only: no battle rule branches on it.
    enum class Type { PHYSICAL = 0, MAGICAl = 1, TRUE = 2 };

    Ref<Entity> dealer;    // null for environmental damage (burning, powerups, forced wave end)
    Ref<Entity> reciever;
    double amount = 0;
    Type type = Type::PHYSICAL;
    bool isCritical = false;

    DamageSource(Entity* dealer, Entity* reciever, double amount, Type type, bool critical);
};

}  // namespace km
