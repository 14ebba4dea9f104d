#include "world/MapManager.h"

#include <algorithm>
#include <cmath>

#include "battle/EnemyArmy.h"
#include "battle/GameStateLink.h"
#include "battle/HeroArmy.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "presentation/AudioManager.h"
#include "presentation/DummyBackUI.h"
#include "presentation/UIStack.h"
#include "services/EventsManager.h"
#include "workshop/HeroWorkshop.h"
#include "world/Location.h"
#include "world/MapScroller.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(MapManager);

namespace {
Ref<MapManager> gInstance;
constexpr float kMaskTime = 3.0f;
}  // namespace

MapManager* MapManager::Instance() {
    return gInstance.Get();
}

int MapManager::LocationIndex() {
    return SaveHandler::GetSavedInt(std::string(kLocationKey), 0);
}
void MapManager::SetLocationIndex(int index) {
    SaveHandler::SetInt(std::string(kLocationKey), index, true);
}
int MapManager::LocationLevel() {
    return SaveHandler::GetSavedInt(std::string(kLocationLevelKey), 0);
}
void MapManager::SetLocationLevel(int level) {
    SaveHandler::SetInt(std::string(kLocationLevelKey), level, true);
}

void MapManager::Visit(FieldVisitor& v) {
    v.Field("mapCamera", mapCamera);
    v.Field("locations", locations);
    v.Field("pointer", pointer);
    v.Field("maskMaterials", maskMaterials);
    v.Field("dummyBack", dummyBack);
    v.Field("finnishedOverlay", finnishedOverlay);
    v.Field("scroller", scroller);
    v.Field("tapRadius", tapRadius);
    v.Field("startInMap", startInMap);
}

void MapManager::Awake() {
    gInstance = this;
    // A marker whose battle scene is not in the content is left off the map, so a missing
    // location shortens the road instead of stopping the game. The end marker has none.
    std::vector<Ref<Location>> kept;
    for (size_t i = 0; i < locations.size(); ++i) {
        Location* loc = locations[i].Get();
        if (!loc) {
            Log::Error("map: location entry " + std::to_string(i) + " names no Location; skipped");
            continue;
        }
        // Judged by the place in the list from content, not in the kept one, so the end marker
        // stays whatever was dropped before it. CanPlay and CountExp rely on it being last.
        bool last = i + 1 == locations.size();
        if (!last && !ContentLibrary::Get().HasTemplate(loc->locationTemplate)) {
            Log::Error("map: location template '" + loc->locationTemplate +
                       "' is not in the content; skipped");
            // The marker leaves the list and would get no ID, so its object is switched off too.
            loc->gameObject()->SetActive(false);
            continue;
        }
        kept.push_back(locations[i]);
    }
    locations = std::move(kept);
    // IDs are given after the filter so that each equals its index in the kept list. Markers
    // compare their ID with the saved index, and CurrentLocation uses that index directly.
    for (size_t i = 0; i < locations.size(); ++i) locations[i]->ID = static_cast<int>(i);
    if (!locations.empty() && LocationIndex() >= static_cast<int>(locations.size())) {
        // A save made with a longer road: the player has finished everything this one has.
        Log::Error("map: saved location " + std::to_string(LocationIndex()) +
                   " is past the end marker; shown as finished");
    }
    Location* current = CurrentLocation();
    // Starting at the current breakpoint leaves the map already revealed this far; only a later
    // change of location animates the mask.
    maskFloat =
        std::make_unique<AnimateFloat>(current ? current->maskBreakpoint : 0.0f, kMaskTime, false);
    if (DummyBackUI* back = dummyBack.Get()) {
        // The panel may call back after the map is gone, so the callback holds a Ref and checks it
        // instead of keeping a bare pointer.
        Ref<MapManager> self(this);
        back->returnToGame = [self] {
            if (MapManager* m = self.Get()) m->ReturnToGame();
        };
    }
}

void MapManager::Start() {
    CountExp();
    // At the end of the road nothing opens: the player sees the finished map.
    if (!CanPlay()) ShowMap();
    ReturnToGame();
    if (startInMap) {
        // As from the map button: the battle waits paused under the map.
        ReturnToMap();
        OfferMap();
    }
}

void MapManager::OnDestroy() {
    if (DummyBackUI* back = dummyBack.Get()) back->returnToGame = nullptr;
    // A newer map may have registered itself already; only the registered one may clear the entry.
    if (gInstance.Get() == this) gInstance = nullptr;
}

Location* MapManager::CurrentLocation() const {
    int i = LocationIndex();
    if (i < 0 || i >= static_cast<int>(locations.size())) return nullptr;
    return locations[static_cast<size_t>(i)].Get();
}

bool MapManager::IsInMap() const {
    // The activity of the camera's object is the only record of whether the map is shown, so
    // ShowMap and HideMap need no flag of their own.
    Camera* cam = mapCamera.Get();
    return cam && cam->gameObject()->activeInHierarchy();
}

void MapManager::ShowMap() {
    if (Camera* cam = mapCamera.Get()) cam->gameObject()->SetActive(true);
}

void MapManager::HideMap() {
    if (Camera* cam = mapCamera.Get()) cam->gameObject()->SetActive(false);
    WithdrawOffer();
}

// The map may be left by other ways than going back on its panel (a tap on the marker while
// a window opened over the map holds the top of the stack): its panel and frame go with it,
// or they would outlive the map and a later back press would open the location again.
void MapManager::WithdrawOffer() {
    DummyBackUI* back = dummyBack.Get();
    if (!back) return;
    back->holdBack = false;
    if (!back->isOpen) return;
    if (!UIStack::Default().Undo(back)) back->CloseUI();
}

void MapManager::PlayMapSound() const {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayEffect("map");
}

void MapManager::ReturnToMap() {
    PlayMapSound();
    if (SpawnedLocation* loc = SpawnedLocation::Current()) loc->SoftClose();
    ShowMap();
}

void MapManager::ReturnToGame() {
    if (!CanPlay()) return;
    PlayMapSound();
    // A battle paused under the map resumes instead of being built again. The map is hidden here
    // because this path skips Location::Open, which otherwise does it.
    if (SpawnedLocation* paused = softClosed.Get()) {
        paused->SoftOpen();
        HideMap();
        return;
    }
    softClosed = nullptr;
    if (Location* loc = CurrentLocation()) loc->Open();
}

void MapManager::NextLocation() {
    // Reported before the index moves, as a number counted from one: passing index 0 reports 1.
    EventsManager::GamePassLocation(LocationIndex() + 1);
    SetLocationIndex(LocationIndex() + 1);
    int level = GameStateLink::PlayerLevel();
    // Rounds up to the next stage boundary, and a level already on one moves a whole stage on. If
    // a stage had 5 levels, level 7 would give 10 and level 10 would give 15.
    SetLocationLevel(level - level % GameManager::LevelsPerStage + GameManager::LevelsPerStage);
}

void MapManager::OfferMap() {
    // The conquest's offer comes 3 s after the map showed; a player who tapped the marker
    // meanwhile is back in the battle, and the map is not brought back over it.
    if (!IsInMap()) return;
    if (DummyBackUI* back = dummyBack.Get()) {
        back->holdBack = false;
        if (!back->isOpen) back->OpenInStack();
    }
}

void MapManager::AwaitOffer() {
    if (!IsInMap()) return;
    if (DummyBackUI* back = dummyBack.Get()) {
        if (!back->isOpen) back->OpenInStack();
        back->holdBack = true;
    }
}

// ---------------- the economy tables ----------------

namespace {

// Reads the workshop descriptions and the number of waves of a location template without
// waking anything: the template is built in a scratch scene with its components asleep.
bool ReadTemplate(const std::string& id, std::vector<HeroArmy::WorkshopInfo>& workshops,
                  int& waveCount, std::string& workshopTemplate) {
    bool ok = false;
    {
        Scene scratch;
        // Has to precede Instantiate, or the battle's components would wake while the template is
        // only being read.
        scratch.SuspendAwake();
        GameObject* root = ContentLibrary::Get().Instantiate(scratch, id, {}, {}, nullptr);
        SpawnedLocation* spawned = root ? root->GetComponent<SpawnedLocation>() : nullptr;
        if (spawned) {
            ok = true;
            if (HeroArmy* h = spawned->heroArmy.Get()) {
                workshops = h->workshopInfo;
                workshopTemplate = h->workshopTemplate;
            }
            waveCount = 0;
            if (EnemyArmy* e = spawned->enemyArmy.Get()) {
                // Works on a copy: the waves set in the template stand unless a document is named
                // and found, which is then read into the copy.
                std::vector<Wave> waves = e->waves;
                if (!e->wavesDocument.empty()) {
                    if (const nlohmann::json* doc =
                            ContentLibrary::Get().Document(e->wavesDocument)) {
                        std::vector<std::string> errors;
                        EnemyArmy::ReadWaves(*doc, e->wavesDocument + ".json", waves, errors);
                    }
                }
                waveCount = static_cast<int>(waves.size());
            }
        }
        // Left asleep: the scratch scene goes with the scope, and components that never woke
        // are destroyed without their OnDestroy.
    }
    if (!ok)
        Log::Error("map: location template '" + id + "' has no SpawnedLocation; it pays nothing");
    return ok;
}

}  // namespace

void MapManager::CountExp() {
    std::vector<Location*> playable;
    // Written as i + 1 < size because size() - 1 would wrap round on an empty list. The bound
    // leaves out the end marker.
    for (size_t i = 0; i + 1 < locations.size(); ++i)
        if (Location* loc = locations[i].Get()) {
            loc->workshops.clear();
            loc->waveShares.clear();
            int waves = 0;
            std::string workshopTemplate;
            ReadTemplate(loc->locationTemplate, loc->workshops, waves, workshopTemplate);
            // The length of waveShares carries the wave count to ShareOut. A template that could
            // not be read leaves it at zero, and the location gets no shares.
            loc->waveShares.resize(static_cast<size_t>(std::max(0, waves)));
            playable.push_back(loc);
        }
    ShareOut(playable);
}

void MapManager::ShareOut(const std::vector<Location*>& playable) {
    // The table is the map's alone: filling it again (a new map in a new scene) starts over.
    auto& table = GameManager::GoldOnLevel;
    table.fill(0);
    // Both counters run on across locations: n numbers the workshops and u is the unlock level,
    // one stage higher for each workshop.
    int n = 0, u = 0;
    for (Location* loc : playable)
        for (auto& w : loc->workshops) {
            w.unlockLevel = u;
            w.id = n++;
            // A workshop counts towards the expected gold of its unlock level and the ten after
            // it, so one unlocked at 5 adds to levels 5 to 15, cut off at the end of the table.
            for (int p = u; p <= u + 10 && p < static_cast<int>(table.size()); ++p)
                table[static_cast<size_t>(p)] += HeroWorkshop::GoldOnLevel(u, p);
            u += GameManager::LevelsPerStage;
        }
    float b = 0;
    for (Location* loc : playable) {
        loc->counted = true;
        size_t waves = loc->waveShares.size();
        // Also keeps the division below from dividing by zero.
        if (waves == 0) continue;
        // Each workshop stands for one stage of experience, split evenly over the location's
        // waves: 2 workshops and 10 waves give each wave a fifth of a stage.
        float x = static_cast<float>(GameManager::XPPerLevel * GameManager::LevelsPerStage) *
                  static_cast<float>(loc->workshops.size()) / static_cast<float>(waves);
        for (auto& share : loc->waveShares) {
            // The wave covers the experience from b to a, where b is the total of all waves before
            // it, earlier locations included.
            float a = b + x;
            double g = 0;
            int from = static_cast<int>(std::floor(b / 1000.0f));
            int to = static_cast<int>(std::ceil(a / 1000.0f));
            for (int k = from; k <= to; ++k) {
                // f is the part of level band k, 1000 points wide, that the wave covers. From b =
                // 500 to a = 1500, bands 0 and 1 get 0.5 each, and band 2 comes out negative, is
                // raised to 0 and is skipped.
                float f = std::max(0.0f, std::min(1000.0f * static_cast<float>(k + 1), a) -
                                             std::max(1000.0f * static_cast<float>(k), b)) /
                          1000.0f;
                if (f <= 0) continue;
                // Only the location's own workshops set the gold, each at its rate for level k,
                // weighted by the part of the band covered.
                for (const auto& w : loc->workshops)
                    g += f * HeroWorkshop::GoldOnLevel(w.unlockLevel, k);
            }
            share.xp = x;
            share.gold = g;
            b = a;
        }
    }
}

// ---------------- every frame ----------------

Location* MapManager::LocationAt(Vector2 screenPoint) const {
    Camera* cam = mapCamera.Get();
    if (!cam) return nullptr;
    Vector3 world = cam->ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0});
    Location* best = nullptr;
    // Starting at tapRadius makes it the outer limit, and each hit narrows the search to the
    // nearest marker. At equal distance the later one in the list wins.
    float bestDistance = tapRadius;
    for (const auto& ref : locations)
        if (Location* loc = ref.Get()) {
            Vector3 p = loc->transform().position();
            float d = std::hypot(p.x - world.x, p.y - world.y);
            if (d <= bestDistance) {
                bestDistance = d;
                best = loc;
            }
        }
    return best;
}

void MapManager::ReadTaps() {
    if (!IsInMap()) return;
    for (const Touch& t : Input::touches()) {
        // Only a finger lifted without dragging and away from the interface is a tap; otherwise
        // scrolling the map would open locations.
        if (t.phase != TouchPhase::Ended || t.dragging || t.overUi) continue;
        if (Location* loc = LocationAt(t.position)) {
            loc->Clicked();
            return;  // one tap opens one location
        }
    }
}

void MapManager::Update() {
    bool canPlay = CanPlay();
    // The overlay should be the opposite of canPlay, so equal values mean it is out of date. It is
    // switched only then, not every frame.
    if (GameObject* overlay = finnishedOverlay.Get())
        if (overlay->activeSelf() == canPlay) overlay->SetActive(!canPlay);
    if (MapScroller* s = scroller.Get())
        if (s->enabled() != canPlay) s->SetEnabled(canPlay);
    Location* current = CurrentLocation();
    if (GameObject* p = pointer.Get())
        if (current) p->transform().SetPosition(current->transform().position());
    if (maskFloat) {
        if (current) maskFloat->Set(current->maskBreakpoint);
        float value = maskFloat->Current();
        // Each material takes one unit of the value in turn: at 1.4 the first gets 1, the second
        // 0.4 and the third 0.
        for (size_t i = 0; i < maskMaterials.size(); ++i)
            Materials::Get(maskMaterials[i])
                .SetFloat("_Cutout", std::clamp(value - static_cast<float>(i), 0.0f, 1.0f));
    }
    ReadTaps();
}

}  // namespace km
