/*
 * Carries one battle scene from creation to teardown. Awake makes it current; Connect, called with
 * a map marker or reached through Start and OpenStandalone, settles the workshop and wave numbers,
 * initialises the armies and lets Update drive them. SoftClose and SoftOpen share a counter that
 * slows game time while anything holds the battle. Close destroys the armies, the scene object and
 * the remaining entities.
 */
#include "world/SpawnedLocation.h"

#include <vector>

#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "workshop/HeroWorkshop.h"
#include "world/Location.h"
#include "world/MapManager.h"

namespace km {

KM_REGISTER_COMPONENT(SpawnedLocation);

namespace {
Ref<SpawnedLocation> gCurrent;
}

SpawnedLocation* SpawnedLocation::Current() {
    return gCurrent.Get();
}

bool SpawnedLocation::AnyPaused() {
    SpawnedLocation* loc = Current();
    return loc && loc->PauseReasons > 0;
}

std::string SpawnedLocation::CurrentSavePrefix() {
    SpawnedLocation* loc = Current();
    // The same text SavePrefix() gives for ID 0, so callers without a location use location 0's
    // keys.
    return loc ? loc->SavePrefix() : std::string("loc_0_");
}

void SpawnedLocation::Visit(FieldVisitor& v) {
    v.Field("enemyArmy", enemyArmy);
    v.Field("heroArmy", heroArmy);
    v.Field("groundTransform", groundTransform);
    v.Field("id", id);
    v.Field("openOnStart", openOnStart);
}

void SpawnedLocation::Start() {
    // A location may be connected before its Start runs. connected_ is tested besides the marker
    // because Connect(nullptr) leaves baseLocation empty.
    if (!openOnStart || connected_ || baseLocation.Get()) return;
    if (MapManager::Instance()) {
        Log::Warning("location '" + gameObject()->name() +
                     "' opens itself, but the map opens locations; left closed");
        return;
    }
    OpenStandalone();
}

int SpawnedLocation::ID() const {
    Location* base = baseLocation.Get();
    return base ? base->ID : id;
}

void SpawnedLocation::OpenStandalone() {
    std::vector<int> unlockLevels;
    if (HeroArmy* h = heroArmy.Get())
        for (size_t i = 0; i < h->workshopInfo.size(); ++i) {
            // A reference, so the numbers land in the army's own list: the third workshop (i = 2)
            // gets id 2 and unlock level 10.
            HeroArmy::WorkshopInfo& w = h->workshopInfo[i];
            w.id = static_cast<int>(i);
            w.unlockLevel = 5 * w.id;
            unlockLevels.push_back(w.unlockLevel);
        }
    // Filled before Connect, which initialises the hero army. Without a hero army the list passed
    // is empty.
    HeroWorkshop::FillExpectedGold(unlockLevels);
    Connect();
}

void SpawnedLocation::Awake() {
    gCurrent = this;
    PauseReasons = 0;
}

// A location that a newer one has replaced as current leaves the time scale as it is.
void SpawnedLocation::OnDestroy() {
    // A paused location that goes away must not leave the whole game slowed down.
    if (PauseReasons > 0 && gCurrent.Get() == this) Time::SetTimeScale(1);
}

bool SpawnedLocation::WasOpen() const {
    return SaveHandler::GetSavedInt(SavePrefix() + "wasOpen", 0) == 1;
}

// Only the step from 0 to 1 slows the game. With two holders the counter goes 1, 2, then back to 1
// on the first SoftOpen, and normal speed returns only when the second brings it to 0.
void SpawnedLocation::SoftClose() {
    PauseReasons += 1;
    if (PauseReasons == 1) {
        if (MapManager* map = MapManager::Instance()) map->softClosed = this;
        Time::SetTimeScale(0.01f);
    }
}

// Calls must pair with SoftClose: an extra one at 0 would leave -1, and the next SoftClose would
// then reach only 0 and slow nothing.
void SpawnedLocation::SoftOpen() {
    PauseReasons -= 1;
    if (PauseReasons == 0) {
        if (MapManager* map = MapManager::Instance()) map->softClosed = nullptr;
        Time::SetTimeScale(1);
    }
}

void SpawnedLocation::Connect(Location* location) {
    if (connected_) return;
    connected_ = true;
    // Stored before anything below asks for ID(): the error text and the wasOpen key need the
    // marker's number, not the template's.
    baseLocation = location;
    if (location && location->counted) {
        if (HeroArmy* h = heroArmy.Get()) {
            // The lists are matched by index, so they are taken whole or not at all: 3 counted
            // against 4 in the scene changes none of the four.
            if (location->workshops.size() == h->workshopInfo.size()) {
                for (size_t i = 0; i < h->workshopInfo.size(); ++i) {
                    h->workshopInfo[i].id = location->workshops[i].id;
                    h->workshopInfo[i].unlockLevel = location->workshops[i].unlockLevel;
                }
            } else {
                Log::Error("location " + std::to_string(ID()) + ": the map counted " +
                           std::to_string(location->workshops.size()) +
                           " workshops, the scene has " + std::to_string(h->workshopInfo.size()) +
                           "; its own numbers are kept");
            }
        }
        if (EnemyArmy* e = enemyArmy.Get()) {
            // A wave beyond what the map counted keeps the totals its content names.
            for (size_t i = 0; i < e->waves.size() && i < location->waveShares.size(); ++i) {
                Wave& w = e->waves[i];
                w.experience = location->waveShares[i].xp;
                w.goldReward = location->waveShares[i].gold;
                // Must follow both assignments, since it is handed the totals just stored.
                w.Divide(w.experience, w.goldReward);
            }
        }
    }
    if (EnemyArmy* e = enemyArmy.Get()) e->Init();
    if (HeroArmy* h = heroArmy.Get()) h->Init();
    // Read before the next line sets the flag; the other way round, a first visit would count as a
    // return and be fast-forwarded.
    if (WasOpen()) Simulate();
    SaveHandler::SetInt(SavePrefix() + "wasOpen", 1, false);
}

void SpawnedLocation::Simulate() {
    if (EnemyArmy* e = enemyArmy.Get()) e->Timewarp(30);
    if (HeroArmy* h = heroArmy.Get()) h->Timewarp(30);
    Utils::SimulatePhysics(2, 0.1f, true);
}

void SpawnedLocation::Close() {
    if (EnemyArmy* e = enemyArmy.Get()) e->DestroyAllMembers(false);
    if (HeroArmy* h = heroArmy.Get()) {
        h->DestroyAllMembers(false);
        for (auto& w : h->workshops)
            if (HeroWorkshop* ws = w.Get()) ws->gameObject()->scene().Destroy(ws->gameObject());
        h->workshops.clear();
    }
    if (Location* base = baseLocation.Get()) base->Close();
    // Taken before this object is destroyed, because the scene is reached through it and is needed
    // again for the sweep below.
    Scene& scene = gameObject()->scene();
    scene.Destroy(gameObject());
    std::vector<Entity*> entities;
    scene.FindComponents(entities);
    for (auto* e : entities) scene.Destroy(e->gameObject());
}

void SpawnedLocation::Update() {
    // The armies start fighting once the location is connected (their Init runs first).
    if (!connected_) return;
    if (EnemyArmy* e = enemyArmy.Get()) e->ArmyUpdate();
    if (HeroArmy* h = heroArmy.Get()) h->ArmyUpdate();
}

}  // namespace km
