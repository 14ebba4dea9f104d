/*
 * Stops the host through two hooks, which put StandStill in place of its decision step and a value
 * near zero in place of its speed, and through onStart and onEnd, which freeze and unfreeze its
 * animators as a pair.
 */
#include "battle/FrozenEffect.h"

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "core/Wrappers.h"

namespace km {

FrozenEffect::FrozenEffect(float d) : StatusEffect(10000.0f, d) {
    SetLogicHook([](Entity& host) {
        host.StandStill();
        return true;
    });
    SetSpeedHook(EffectHook::ModifySpeed, [](FloatWrapper& speed) {
        speed.value = 0.000001f;
        return true;
    });
    onStart = [this](Entity& host) {
        AttachVisual(host, "Freeze");
        if (auto* body = host.body.Get()) body->Freeze();
        return false;
    };
    onEnd = [](Entity& host) {
        if (auto* body = host.body.Get()) body->UnFreeze();
        return false;
    };
}

}  // namespace km
