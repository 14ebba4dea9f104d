/*
 * Opens the battle scene of a map marker and keeps the marker's picture in step with the saved
 * progress. A tap goes through MapManager, which either resumes a paused battle or calls Open
 * here. One file-wide reference holds the battle opened last, so all markers share it.
 */
#include "world/Location.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/render/SpriteRenderer.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(Location);

namespace {
Ref<SpawnedLocation> gNowOpen;
}

SpawnedLocation* Location::NowOpen() {
    return gNowOpen.Get();
}

void Location::Visit(FieldVisitor& v) {
    v.Field("locationTemplate", locationTemplate);
    v.Field("finished", finished);
    v.Field("unfinished", unfinished);
    v.Field("marker", marker);
    v.Field("maskBreakpoint", maskBreakpoint);
}

void Location::Awake() {
    if (!marker.Get()) marker = gameObject()->GetComponent<SpriteRenderer>();
}

void Location::Open() {
    // Runs before the new scene is built, since closing may come back through Close, which clears
    // gNowOpen and shows the map.
    if (SpawnedLocation* open = gNowOpen.Get()) open->Close();
    IsOpen = true;
    GameObject* scene =
        ContentLibrary::Get().Instantiate(gameObject()->scene(), locationTemplate, {}, {}, nullptr);
    SpawnedLocation* spawned = scene ? scene->GetComponent<SpawnedLocation>() : nullptr;
    if (!spawned) {
        Log::Error("map: location " + std::to_string(ID) + " template '" + locationTemplate +
                   "' builds no SpawnedLocation; the map stays open");
        // Removes a scene that was built without a SpawnedLocation, so it does not linger under
        // the map.
        if (scene) gameObject()->scene().Destroy(scene);
        if (MapManager* map = MapManager::Instance()) map->ShowMap();
        return;
    }
    gNowOpen = spawned;
    spawned->Connect(this);
    // Hidden only after a successful build; this also withdraws the map's back panel.
    if (MapManager* map = MapManager::Instance()) map->HideMap();
}

void Location::Close() {
    if (MapManager* map = MapManager::Instance()) map->ShowMap();
    gNowOpen = nullptr;
}

void Location::Clicked() {
    MapManager* map = MapManager::Instance();
    if (!map || map->CurrentLocation() != this) return;
    // Leaving the map takes its panel off the back stack, wherever its frame stands (a
    // window opened over the map may hold the top).
    map->ReturnToGame();
}

void Location::Update() {
    SpriteRenderer* r = marker.Get();
    if (!r) return;
    int current = MapManager::LocationIndex();
    r->SetEnabled(ID != current);
    // With current at 3, markers 0 to 2 look finished, 3 is hidden and 4 onwards look unfinished.
    const std::string& picture = ID < current ? finished : unfinished;
    if (!picture.empty() && r->sprite() != picture) r->SetSprite(picture);
}

}  // namespace km
