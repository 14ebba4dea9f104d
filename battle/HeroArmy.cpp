/*
 * Instantiates one workshop per description during Init and gives each a callback leading back to
 * ToBattle, the point where an equipped hero joins the army and receives its effects. Skin choices
 * are not held in the descriptions: they are read from and written to the save store under a key
 * built from the workshop's id, so the id must be set before either call.
 */
#include "battle/HeroArmy.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "battle/Entity.h"
#include "battle/GameStateLink.h"
#include "battle/PowerupEffects.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "workshop/HeroWorkshop.h"

namespace km {

KM_REGISTER_COMPONENT(HeroArmy);

void HeroArmy::WorkshopInfo::Visit(FieldVisitor& v) {
    v.Field("heroClass", heroClass);
    v.Field("_initialSkin", _initialSkin);
}

int HeroArmy::WorkshopInfo::SkinId() const {
    // Asked every frame: the key is built on the stack, the same bytes as SkinKey().
    char key[48] = "workshop_";
    // The 9 skips "workshop_", so id 12 yields "workshop_12_skin". The longest int takes 11
    // characters, 25 in all, well within the 48 bytes.
    char* end = std::to_chars(key + 9, key + sizeof key, id).ptr;
    std::memcpy(end, "_skin", 5);
    return SaveHandler::GetSavedInt(std::string_view(key, static_cast<size_t>(end + 5 - key)), -1);
}
void HeroArmy::WorkshopInfo::SetSkinId(int skin) const {
    SaveHandler::SetInt(SkinKey(), skin, false);
}

void HeroArmy::Visit(FieldVisitor& v) {
    Army::Visit(v);
    v.Field("workshopInfo", workshopInfo);
    v.TemplateField("workshopTemplate", workshopTemplate);
    v.Field("heroSpawnpoint", heroSpawnpoint);
}

GameObject* HeroArmy::HeroSpawnpoint() const {
    if (GameObject* g = heroSpawnpoint.Get()) return g;
    return spawnpoint.Get();
}

void HeroArmy::Init() {
    Army::Init();
    // A location whose descriptions name no workshop template fields heroes some other way
    // (the battle sandbox enlists them itself).
    if (workshopInfo.empty()) return;
    if (workshopTemplate.empty()) {
        Log::Error("hero army: " + std::to_string(workshopInfo.size()) +
                   " workshop descriptions but no workshop template; no workshop is built");
        return;
    }
    // The callback may fire after the army is gone, so it holds a Ref and does nothing once that
    // resolves to null.
    Ref<HeroArmy> self(this);
    for (const WorkshopInfo& description : workshopInfo) {
        GameObject* g = ContentLibrary::Get().Instantiate(gameObject()->scene(), workshopTemplate,
                                                          {}, {}, nullptr);
        HeroWorkshop* w = g ? g->GetComponent<HeroWorkshop>() : nullptr;
        // All descriptions share this template, so one failure ends the loop; workshops built
        // earlier stay in the list.
        if (!w) {
            Log::Error("hero army: template '" + workshopTemplate + "' has no HeroWorkshop");
            if (g) g->scene().Destroy(g);
            return;
        }
        w->ConnectInfo(description);
        w->OnEquipped = [self](Entity* hero) {
            if (HeroArmy* army = self.Get()) army->ToBattle(hero);
        };
        workshops.emplace_back(w);
    }
}

void HeroArmy::ToBattle(Entity* entity) {
    // A refused entity is neither counted as spawned nor given effects.
    if (!Enlist(entity)) return;
    auto damageBonus = std::make_shared<StatusEffect>(1.0f, -1.0f);
    damageBonus->SetDamageHook(
        StatusEffect::EffectHook::ModifyGivenDamage, [](DamageSource& source) {
            // The bonus is read at each hit, so a booster started mid-battle also affects heroes
            // already fielded: 25 damage at a bonus of 2 becomes 50.
            source.amount *= static_cast<double>(GameStateLink::CurentDamageBonus());
            return false;
        });
    GameStateLink::AddSoliderSpawned();
    entity->AddEffect(damageBonus);
    entity->AddEffect(PowerupEffects::BerserkCurrent());
    entity->AddEffect(PowerupEffects::FlamingArrowsCurrent());
    entity->AddEffect(PowerupEffects::FlamingSwordsCurrent());
}

void HeroArmy::Timewarp(float t) {
    // Iterating over a copy keeps the loop valid if a workshop's fast-forward changes the list.
    auto list = workshops;
    for (auto& r : list)
        if (HeroWorkshop* w = r.Get()) w->Timewarp(t);
}

}  // namespace km
