#pragma once
// One marker of the world map and the battle scene it opens. The marker shows its finished or
// unfinished picture; the current location's marker hides, since the map's pointer stands
// there. The numbers the map works out at start-up (the workshops' ids and unlock levels and
// every wave's experience and gold) are kept here and handed to the battle scene it opens.

#include <string>
#include <vector>

#include "battle/HeroArmy.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class SpawnedLocation;
class SpriteRenderer;

class Location : public Component {
public:
    KM_COMPONENT(Location)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    // The template of the battle scene; empty for the end marker, which is never played.
    std::string locationTemplate;
    std::string finished;  // sprite ids of the marker pictures
    std::string unfinished;
    Ref<SpriteRenderer> marker;  // where the picture is shown; the object's own renderer if unset
    float maskBreakpoint = 0.5f;
    int ID = -1;
    bool IsOpen = false;

    // Worked out by the map's CountExp from the template.
    struct WaveShare {
        float xp = 0;
        double gold = 0;
    };
    std::vector<HeroArmy::WorkshopInfo> workshops;
    std::vector<WaveShare> waveShares;
    bool counted = false;

    static SpawnedLocation* NowOpen();

    std::string SavePrefix() const { return "loc_" + std::to_string(ID) + "_"; }

    void Open();
    void Close();
    void Clicked();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
};

}  // namespace km
