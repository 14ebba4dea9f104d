#include "battle/BurningEffect.h"

#include "battle/DamageSource.h"
#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "core/Wrappers.h"
#include "engine/Random.h"

namespace km {

BurningEffect::BurningEffect(float dur)
    : StatusEffect(2000.0f, dur), right(Random::Range(0, 2) == 1), ticking(0.0f, 0.5f, true) {
    SetLogicHook([this](Entity& host) {
        if (EntityBody* body = host.body.Get()) {
            // The run turns back a unit short of the workshop column: the top workshop's room
            // lies on the battle's ground, and a combatant that panicked into it stood in the
            // way of the line's heroes for good (politeness held both, each facing the other).
            const float x = body->position.x;
            const float turn = Entity::kArmoryEdge - 1.0f;
            if (right ? x > turn : x < -turn) right = !right;
            host.GoTowards(body->position + Vector3{right ? 1.0f : -1.0f, 0, 0});
        }
        if (Random::Range(0, 50) == 0) right = !right;
        return true;
    });
    SetSpeedHook(EffectHook::ModifySpeed, [](FloatWrapper& speed) {
        speed.value *= 2.0f;
        return false;
    });
    onStart = [this](Entity& host) {
        AttachVisual(host, "Burn");
        return false;
    };
    onTick = [this](Entity& host) {
        if (ticking.Current() != 0.0f) return false;
        DamageSource source(nullptr, &host, host.stats.MaxHP() * percent, DamageSource::Type::TRUE, false);
        host.RecieveDamage(source);
        ticking.SetInstant(1.0f);
        ticking.Set(0.0f, false, true);
        return false;
    };
}

}  // namespace km
