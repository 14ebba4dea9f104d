#pragma once
// The looks a workshop can give its line: per hero class, a list of skins (hero, smith,
// forged weapon and carried material templates). The manager remembers which skins are in
// use so that workshops of one class look different while free skins remain. The card pick
// that lets the player choose among them is the CardSelectorScreen (SkinCards.h).
//
// A used mark outlives the location whose workshop set it: once a class has no free skin
// left, the marks that no workshop in play and no dealt card holds are taken back, so the
// workshops of later locations still look different from one another.

#include <map>
#include <string>
#include <vector>

#include "battle/HeroArmy.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class HeroSkinManager : public Component {
public:
    KM_COMPONENT(HeroSkinManager)
    using HeroSkinClass = HeroArmy::HeroSkinClass;

    struct HeroSkin {
        HeroSkinClass skinClass = HeroSkinClass::Knight;
        std::string materialPrefab;
        std::string smithPrefab;
        std::string weaponPrefab;
        std::string heroPrefab;
        // Moves the workshop's weapon-slot anchors to the three vectors below.
        bool overrideSlotTransform = false;
        Vector3 position;
        Vector3 rotation;  // Euler angles
        Vector3 scale{1, 1, 1};
        // ---- assigned at start ----
        int id = -1;  // index in its class list
        bool isUsed = false;

        std::string UsedKey() const;
        void SetUsed(bool used);
        void Visit(FieldVisitor& v);
    };

    static HeroSkinManager* Instance() { return instance_.Get(); }

    std::vector<HeroSkin> heroSkins;

    // The skins of a class in `heroSkins` order; empty for a class without skins.
    std::vector<HeroSkin*>& SkinsForClass(HeroSkinClass c);
    // A random free skin of the class, marked used; the first skin of the class (not marked)
    // when every skin is held by a workshop in play or a card; null when the class has none.
    HeroSkin* GetAvalible(HeroSkinClass forClass);
    // Frees the marks of the class that nothing in play holds (see above); how many it freed.
    int ReclaimUnheld(HeroSkinClass forClass);
    // The class's skin at `id`, or null.
    HeroSkin* Find(HeroSkinClass c, int id);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

private:
    void Group();
    std::map<HeroSkinClass, std::vector<HeroSkin*>> skinsForClass_;
    static inline Ref<HeroSkinManager> instance_;
};

}  // namespace km
