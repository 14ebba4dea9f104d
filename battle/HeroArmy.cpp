#include "battle/HeroArmy.h"

#include "battle/Entity.h"
#include "battle/GameStateLink.h"
#include "battle/PowerupEffects.h"
#include "core/SaveHandler.h"
#include "engine/Log.h"

namespace km {

KM_REGISTER_COMPONENT(HeroArmy);

void HeroArmy::WorkshopInfo::Visit(FieldVisitor& v) {
    v.Field("heroClass", heroClass);
    v.Field("_initialSkin", _initialSkin);
}

int HeroArmy::WorkshopInfo::SkinId() const { return SaveHandler::GetSavedInt(SkinKey(), -1); }
void HeroArmy::WorkshopInfo::SetSkinId(int skin) const { SaveHandler::SetInt(SkinKey(), skin, false); }

void HeroArmy::Visit(FieldVisitor& v) {
    Army::Visit(v);
    v.Field("workshopInfo", workshopInfo);
    v.Field("workshopTemplate", workshopTemplate);
}

void HeroArmy::Init() {
    Army::Init();
    // The workshops (their production line and panels) come with the workshop component;
    // a location whose descriptions name no workshop template fields heroes some other way
    // (the battle sandbox enlists them itself).
    if (!workshopInfo.empty() && !workshopTemplate.empty())
        Log::Warning("hero army: workshops are not part of this build; " + std::to_string(workshopInfo.size()) +
                     " workshop descriptions stay unbuilt");
}

void HeroArmy::ToBattle(Entity* entity) {
    if (!Enlist(entity)) return;
    auto damageBonus = std::make_shared<StatusEffect>(1.0f, -1.0f);
    damageBonus->SetDamageHook(StatusEffect::EffectHook::ModifyGivenDamage, [](DamageSource& source) {
        source.amount *= static_cast<double>(GameStateLink::CurentDamageBonus());
        return false;
    });
    GameStateLink::AddSoliderSpawned();
    entity->AddEffect(damageBonus);
    entity->AddEffect(PowerupEffects::BerserkCurrent());
    entity->AddEffect(PowerupEffects::FlamingArrowsCurrent());
    entity->AddEffect(PowerupEffects::FlamingSwordsCurrent());
}

void HeroArmy::Timewarp(float /*t*/) {
    // Each workshop fast-forwards its own production line; none exist in this build.
}

}  // namespace km
