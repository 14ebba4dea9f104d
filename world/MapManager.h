#pragma once
// The world map: the locations in play order (the last entry is the end marker, never
// played), the saved index of the current one, the map view and its reveal, and the
// start-up sharing-out of the economy: workshop ids and unlock levels, the expected-gold
// table and every wave's experience and gold (CountExp).

#include <memory>
#include <string>
#include <vector>

#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Camera;
class DummyBackUI;
class Location;
class MapScroller;
class SpawnedLocation;

class MapManager : public Component {
public:
    KM_COMPONENT(MapManager)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    static MapManager* Instance();

    static constexpr std::string_view kLocationKey = "Location";
    static constexpr std::string_view kLocationLevelKey = "LocationLevel";

    Ref<Camera> mapCamera;
    std::vector<Ref<Location>> locations;
    Ref<GameObject> pointer;
    std::unique_ptr<AnimateFloat> maskFloat;
    std::vector<std::string> maskMaterials;  // material names, revealed layer by layer
    Ref<SpawnedLocation> softClosed;
    Ref<DummyBackUI> dummyBack;
    Ref<GameObject> finnishedOverlay;
    Ref<MapScroller> scroller;
    // How far from a marker's centre (world units) a tap still counts as tapping it.
    float tapRadius = 1.2f;
    // Shows the map over the opened location at start-up (the map's own screenshot scene).
    bool startInMap = false;

    static int LocationIndex();
    static void SetLocationIndex(int index);
    static int LocationLevel();
    static void SetLocationLevel(int level);

    // Null when the index points past the list (a save from a longer map).
    Location* CurrentLocation() const;
    bool CanPlay() const { return LocationIndex() < static_cast<int>(locations.size()) - 1; }
    bool IsInMap() const;

    void ShowMap();
    void HideMap();
    void ReturnToMap();
    void ReturnToGame();
    void NextLocation();
    // Offers the shown map as the dummy back panel: going back (or tapping the current
    // marker) returns to the game. Nothing when the map is not shown any more.
    void OfferMap();
    // The conquest shows the map some seconds before it offers it: meanwhile the map's panel
    // holds the back stack, so a back press waits instead of opening the exit dialog under
    // the coming offer. Nothing when the map is not shown.
    void AwaitOffer();
    void CountExp();
    // CountExp's sharing-out over the playable locations, whose `workshops` and number of
    // `waveShares` are read from their templates: fills the workshops' ids and unlock levels,
    // the expected-gold table and every wave's share.
    static void ShareOut(const std::vector<Location*>& playable);

    // The location under a screen point through the map camera, or null.
    Location* LocationAt(Vector2 screenPoint) const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PlayMapSound() const;
    void WithdrawOffer();
    void ReadTaps();
};

}  // namespace km
