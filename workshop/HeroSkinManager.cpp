/*
 * Hands out skins per hero class and keeps the record of which are taken in the save. Awake calls
 * Group, which builds the per-class lists of pointers into heroSkins, numbers the skins and reads
 * their saved marks. Lookups go through SkinsForClass, which groups again when the number of skins
 * has changed. GetAvalible draws from the unmarked skins and, when there are none, has
 * ReclaimUnheld compare the marks with the workshops and cards in the scene.
 */
#include "workshop/HeroSkinManager.h"

#include <set>

#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/SkinCards.h"

namespace km {

KM_REGISTER_COMPONENT(HeroSkinManager);

std::string HeroSkinManager::HeroSkin::UsedKey() const {
    return "skin_" + std::string(EnumNames<HeroSkinClass>::names[static_cast<int>(skinClass)]) +
           "_" + std::to_string(id);
}

void HeroSkinManager::HeroSkin::SetUsed(bool used) {
    isUsed = used;
    SaveHandler::SetInt(UsedKey(), used ? 1 : 0, false);
}

void HeroSkinManager::HeroSkin::Visit(FieldVisitor& v) {
    v.Field("skinClass", skinClass);
    v.TemplateField("materialPrefab", materialPrefab);
    v.TemplateField("smithPrefab", smithPrefab);
    v.TemplateField("weaponPrefab", weaponPrefab);
    v.TemplateField("heroPrefab", heroPrefab);
    v.Field("overrideSlotTransform", overrideSlotTransform);
    v.Field("position", position);
    v.Field("rotation", rotation);
    v.Field("scale", scale);
}

void HeroSkinManager::Visit(FieldVisitor& v) {
    v.Field("heroSkins", heroSkins);
}

void HeroSkinManager::Awake() {
    instance_ = this;
    Group();
}

void HeroSkinManager::OnDestroy() {
    // A manager that has since registered itself stays registered when an older one is destroyed.
    if (instance_.Get() == this) instance_.Reset();
}

void HeroSkinManager::Group() {
    // The lists point into heroSkins, so they must be rebuilt after that vector grows and moves
    // its elements.
    skinsForClass_.clear();
    for (HeroSkin& s : heroSkins) {
        auto& list = skinsForClass_[s.skinClass];
        // The id goes first because UsedKey builds the save key from it. The third skin of a class
        // gets id 2 and a key ending in "_2", so reordering a class within heroSkins hands its
        // saved marks to other skins.
        s.id = static_cast<int>(list.size());
        s.isUsed = SaveHandler::GetSavedInt(s.UsedKey(), 0) == 1;
        list.push_back(&s);
    }
}

std::vector<HeroSkinManager::HeroSkin*>& HeroSkinManager::SkinsForClass(HeroSkinClass c) {
    // Skins added after start (tests) join their class lists here.
    size_t grouped = 0;
    for (auto& [_, list] : skinsForClass_) grouped += list.size();
    if (grouped != heroSkins.size()) Group();
    // Indexing the map creates an empty list for a class without skins, so the returned reference
    // is valid for those too.
    return skinsForClass_[c];
}

int HeroSkinManager::ReclaimUnheld(HeroSkinClass forClass) {
    std::set<const HeroSkin*> held;
    std::vector<HeroWorkshop*> workshops;
    gameObject()->scene().FindComponents(workshops);
    // A workshop holds its skin once connected (its stats exist); before that its description
    // is not its own yet.
    for (HeroWorkshop* w : workshops)
        if (w->Bought && w->info.heroClass == forClass)
            if (const HeroSkin* s = w->Skin()) held.insert(s);
    std::vector<SkinPickCard*> cards;
    gameObject()->scene().FindComponents(cards);
    for (SkinPickCard* c : cards)
        if (c->Skin) held.insert(c->Skin);
    int freed = 0;
    for (HeroSkin* s : SkinsForClass(forClass))
        if (s->isUsed && !held.contains(s)) {
            s->SetUsed(false);
            ++freed;
        }
    if (freed > 0)
        Log::Info("skins: " + std::to_string(freed) + " " +
                  std::string(EnumNames<HeroSkinClass>::names[static_cast<int>(forClass)]) +
                  " looks of closed locations are free again");
    return freed;
}

HeroSkinManager::HeroSkin* HeroSkinManager::GetAvalible(HeroSkinClass forClass) {
    auto& list = SkinsForClass(forClass);
    if (list.empty()) return nullptr;
    auto freeSkins = [&list] {
        std::vector<HeroSkin*> free;
        for (HeroSkin* s : list)
            if (!s->isUsed) free.push_back(s);
        return free;
    };
    std::vector<HeroSkin*> free = freeSkins();
    // Marks are taken back only once no skin is free, and the free list is gathered again only if
    // that released one.
    if (free.empty() && ReclaimUnheld(forClass) > 0) free = freeSkins();
    if (free.empty()) return list.front();
    HeroSkin* pick = free[static_cast<size_t>(Random::Range(0, static_cast<int>(free.size())))];
    pick->SetUsed(true);
    return pick;
}

HeroSkinManager::HeroSkin* HeroSkinManager::Find(HeroSkinClass c, int id) {
    auto& list = SkinsForClass(c);
    if (id < 0 || id >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(id)];
}

}  // namespace km
