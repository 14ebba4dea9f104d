#pragma once
// The battle scene of the open location: its two armies, its pause counter and its save
// prefix. Exactly one is current while a location is open, reachable as Current(); every
// part that pauses the battle (ads, pop-up screens, the map) does so through its counter.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class EnemyArmy;
class HeroArmy;
class Location;

class SpawnedLocation : public Component {
public:
    KM_COMPONENT(SpawnedLocation)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Location;

    // The open location; left pointing at it until the next one is created (null once it is
    // destroyed).
    static SpawnedLocation* Current();
    // Whether the current location (if any) has a pause reason.
    static bool AnyPaused();
    // The current location's save prefix, "loc_0_" without one.
    static std::string CurrentSavePrefix();

    Ref<EnemyArmy> enemyArmy;
    Ref<HeroArmy> heroArmy;
    Ref<GameObject> groundTransform;
    int PauseReasons = 0;
    Ref<Location> baseLocation;  // the map marker it was created from, or none
    // The marker's index; a location opened without a map keeps the template's value.
    int id = 0;
    // A scene placed without a map (the battle sandbox) opens itself when it starts, doing
    // what the map does for the location it opens. Ignored when a map exists: the map opens
    // the saved location, and a scene that also opened itself would fight twice.
    bool openOnStart = false;

    int ID() const;
    std::string SavePrefix() const { return "loc_" + std::to_string(ID()) + "_"; }
    virtual float BorderLine() const { return 0; }
    bool WasOpen() const;

    void SoftClose();
    void SoftOpen();
    // Remembers the marker (taking the workshops' numbers and the waves' shares the map worked
    // out for it); initialises the enemy army, then the hero army; fast-forwards a location
    // that was open before; remembers that it has been open. Connecting twice does nothing.
    void Connect(Location* location);
    void Connect() { Connect(nullptr); }
    // The map's part of opening a location when there is no map: workshop ids run from 0 and
    // unlock at 5 levels per id; the expected-gold table is filled from them.
    void OpenStandalone();
    // Destroys both armies, the workshops, the scene and every entity left in it, and shows
    // the map through the marker.
    void Close();
    void Simulate();

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool connected_ = false;
};

}  // namespace km
