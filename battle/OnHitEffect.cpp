/*
 * Rolls for a burn or a freeze on each hit and puts a new effect on the victim, taking the place
 * of one of the same class.
 */
#include "battle/OnHitEffect.h"

#include "battle/BurningEffect.h"
#include "battle/Entity.h"
#include "battle/FrozenEffect.h"
#include "engine/Random.h"

namespace km {

KM_REGISTER_COMPONENT(OnHitEffect);

void OnHitEffect::Visit(FieldVisitor& v) {
    v.Field("effect", type);  // "type" names the component itself
    v.Field("chance", chance);
    v.Field("duration", duration);
}

void OnHitEffect::OnHit(Entity* e) {
    if (!e) return;
    // With a chance of 0.25 a roll of 0.2 succeeds and 0.25 fails. A chance of 1 or more succeeds
    // whatever the roll, which is still drawn.
    if (!(Random::value() < chance) && chance < 1) return;
    switch (type) {
        case EffectType::Burn:
            e->AddEffectImmediate(std::make_shared<BurningEffect>(duration), Entity::SameClass<BurningEffect>());
            break;
        case EffectType::Freeze:
            e->AddEffectImmediate(std::make_shared<FrozenEffect>(duration), Entity::SameClass<FrozenEffect>());
            break;
    }
}

}  // namespace km
