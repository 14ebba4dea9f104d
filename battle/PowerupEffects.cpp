/*
 * Switches powerups on and off by adding handlers to shared, permanent effects and removing them
 * again. The presence of a handler is itself the record that a powerup is active, so no separate
 * flag can disagree with it. Each activation checks for the handler, installs it and schedules its
 * removal.
 */
#include "battle/PowerupEffects.h"

#include "battle/BurningEffect.h"
#include "battle/Entity.h"
#include "core/Utils.h"
#include "core/Wrappers.h"

namespace km {

namespace {
// Shared by arrows and swords, which differ only in effect and hook. A call while the handler is
// present is refused and does not extend the time; otherwise the first timeout would cut the
// second activation short.
bool ActivateBurningHit(const StatusEffectPtr& current, StatusEffect::EffectHook hook, float seconds) {
    if (current->HasHook(hook)) return false;
    current->SetHitHook(hook, [](Entity*, Entity* on) {
        if (on) on->AddEffectImmediate(std::make_shared<BurningEffect>(2.0f), Entity::SameClass<BurningEffect>());
        return false;
    });
    // The pending timeout does not keep the effect alive, and does nothing if it is gone.
    std::weak_ptr<StatusEffect> weak = current;
    Utils::SetTimeout(
        [weak, hook] {
            if (auto e = weak.lock()) e->RemoveHook(hook);
        },
        seconds, false, false);
    return true;
}
}  // namespace

const StatusEffectPtr& PowerupEffects::BerserkCurrent() {
    // Built on the first call and the same object ever after, so a handler added here reaches
    // every holder. The negative duration makes it permanent.
    static const StatusEffectPtr e = std::make_shared<StatusEffect>(1000.0f, -1.0f);
    return e;
}
const StatusEffectPtr& PowerupEffects::FlamingArrowsCurrent() {
    static const StatusEffectPtr e = std::make_shared<StatusEffect>(10.0f, -1.0f);
    return e;
}
const StatusEffectPtr& PowerupEffects::FlamingSwordsCurrent() {
    static const StatusEffectPtr e = std::make_shared<StatusEffect>(10.0f, -1.0f);
    return e;
}

// Active exactly while its handler sits on the standing effect.
bool PowerupEffects::BerserkActive() { return BerserkCurrent()->HasHook(StatusEffect::EffectHook::ModifyAttackSpeed); }

bool PowerupEffects::ActivateBerserk(float seconds) {
    if (BerserkActive()) return false;
    // An attack speed of 2 becomes 3.4, on top of whatever earlier handlers did to it.
    BerserkCurrent()->SetSpeedHook(StatusEffect::EffectHook::ModifyAttackSpeed, [](FloatWrapper& speed) {
        speed.value *= 1.7f;
        return false;
    });
    Utils::SetTimeout([] { BerserkCurrent()->RemoveHook(StatusEffect::EffectHook::ModifyAttackSpeed); }, seconds,
                      false, false);
    return true;
}

bool PowerupEffects::ActivateFlamingArrows(float seconds) {
    return ActivateBurningHit(FlamingArrowsCurrent(), StatusEffect::EffectHook::OnProjectileHit, seconds);
}

bool PowerupEffects::ActivateFlamingSwords(float seconds) {
    return ActivateBurningHit(FlamingSwordsCurrent(), StatusEffect::EffectHook::OnMeleeHit, seconds);
}

void PowerupEffects::ResetState() {
    BerserkCurrent()->RemoveHook(StatusEffect::EffectHook::ModifyAttackSpeed);
    FlamingArrowsCurrent()->RemoveHook(StatusEffect::EffectHook::OnProjectileHit);
    FlamingSwordsCurrent()->RemoveHook(StatusEffect::EffectHook::OnMeleeHit);
}

}  // namespace km
