#pragma once
// An on-hit status effect placed next to a weapon (any number per weapon): every hit rolls
// `chance` and, on success, burns or freezes the victim for `duration`, replacing an effect
// of the same class.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class Entity;

class OnHitEffect : public Component {
public:
    KM_COMPONENT(OnHitEffect)

    enum class EffectType { Burn = 0, Freeze = 1 };

    EffectType type = EffectType::Burn;
    float chance = 0;
    float duration = 0;

    void OnHit(Entity* e);
    void Visit(FieldVisitor& v) override;
};

template <>
struct EnumNames<OnHitEffect::EffectType> {
    static constexpr std::string_view names[] = {"Burn", "Freeze"};
};

}  // namespace km
