#pragma once
// The player's side of a location: it creates the location's workshops from their
// descriptions and turns every hero a workshop sends out into a member with the side's
// standing effects (the booster damage bonus, battle speed and the powerups' effects).
// The workshops themselves (workshop/HeroWorkshop) are the one thing of the workshop
// subsystem the battle knows: it builds them, hands them their heroes' way out and
// fast-forwards them.

#include <string>
#include <vector>

#include "battle/Army.h"

namespace km {

class HeroWorkshop;

class HeroArmy : public Army {
public:
    KM_COMPONENT(HeroArmy)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::HeroArmy;

    enum class HeroSkinClass { Knight = 0, Archer = 1, Mage = 2 };

    // One workshop of the location, in display order. `unlockLevel` and `id` are assigned by
    // the map at start (id: running number over the whole game; unlockLevel: 5 × id).
    struct WorkshopInfo {
        HeroSkinClass heroClass = HeroSkinClass::Knight;
        std::string _initialSkin;
        int unlockLevel = 0;
        int id = 0;

        // The chosen skin's index in its class list, -1 before any choice.
        int SkinId() const;
        void SetSkinId(int skin) const;
        std::string SkinKey() const { return "workshop_" + std::to_string(id) + "_skin"; }

        void Visit(FieldVisitor& v);
    };

    std::vector<WorkshopInfo> workshopInfo;
    // Where a summoned superhero appears; the army's spawn point when unset.
    Ref<GameObject> heroSpawnpoint;
    GameObject* HeroSpawnpoint() const;
    std::string workshopTemplate;  // the workshop each description is built from
    std::vector<Ref<HeroWorkshop>> workshops;

    void Init() override;
    void ToBattle(Entity* entity) override;
    void Timewarp(float t) override;
    void Visit(FieldVisitor& v) override;
};

template <>
struct EnumNames<HeroArmy::HeroSkinClass> {
    static constexpr std::string_view names[] = {"Knight", "Archer", "Mage"};
};

}  // namespace km
