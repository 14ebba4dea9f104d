#include "battle/EnemyArmy.h"

#include <algorithm>

#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/HeroArmy.h"
#include "battle/WaveInfoDisplayer.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/JsonFields.h"
#include "engine/Log.h"
#include "services/EventsManager.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"
#include "world/WaveWinScreen.h"

namespace km {

KM_REGISTER_COMPONENT(EnemyArmy);

// Wave lists live in battle/ documents; a broken one stops start-up like a broken template.
static const bool kWavesChecked = ContentLibrary::RegisterDocumentCheck(
    "battle/", [](const ContentLibrary& library, const std::string& id, const nlohmann::json& doc,
                  std::vector<std::string>& errors) {
        if (!doc.is_object() || !doc.contains("waves")) return;  // not a wave list
        std::vector<Wave> waves;
        EnemyArmy::ReadWaves(doc, id + ".json", waves, errors);
        for (size_t w = 0; w < waves.size(); ++w)
            for (size_t m = 0; m < waves[w].mobs.size(); ++m)
                if (!library.HasTemplate(waves[w].mobs[m].entity))
                    errors.push_back(id + ".json: waves[" + std::to_string(w) + "].mobs[" + std::to_string(m) +
                                     "].entity: no template '" + waves[w].mobs[m].entity + "'");
    });

bool EnemyArmy::ReadWaves(const nlohmann::json& doc, const std::string& file, std::vector<Wave>& out,
                          std::vector<std::string>& errors) {
    size_t before = errors.size();
    std::vector<Wave> loaded;
    JsonFieldReader reader(doc, file, "", errors, nullptr, nullptr);
    reader.BeginStruct();
    reader.Field("waves", loaded);
    reader.EndStruct();
    if (errors.size() != before) return false;
    out = std::move(loaded);
    return true;
}

void EnemyArmy::Visit(FieldVisitor& v) {
    Army::Visit(v);
    v.Field("waves", waves);
    v.Field("wavesDocument", wavesDocument);
}

void EnemyArmy::Awake() {
    if (!wavesDocument.empty()) {
        const nlohmann::json* doc = ContentLibrary::Get().Document(wavesDocument);
        if (!doc || !doc->is_object() || !doc->contains("waves")) {
            Log::Error("enemy army: waves document '" + wavesDocument + "' is missing or has no \"waves\"");
        } else {
            std::vector<std::string> errors;
            ReadWaves(*doc, wavesDocument + ".json", waves, errors);
            for (auto& e : errors) Log::Error(e);
        }
    }
    // Until the map shares out the expected income, each wave pays the totals its content
    // names.
    for (auto& w : waves)
        if (w.experience > 0 || w.goldReward > 0) w.Divide(w.experience, w.goldReward);
}

void EnemyArmy::OnDestroy() {
    if (Wave* w = CurrentWave()) Utils::RemoveTimeout(w->spawnCallback);
    currentWave_ = -1;
    // The army ends its own wave-end event; gone, it would hold up every later pop-up of the
    // main queue (level-ups, rewards) for the rest of the run.
    EndWaveEndEvent();
}

SpawnedLocation* EnemyArmy::Location() const {
    if (auto* loc = gameObject()->GetComponentInParent<SpawnedLocation>()) return loc;
    return SpawnedLocation::Current();
}

std::string EnemyArmy::SavePrefix() const {
    SpawnedLocation* loc = Location();
    return loc ? loc->SavePrefix() : SpawnedLocation::CurrentSavePrefix();
}

int EnemyArmy::WaveNumber() const { return SaveHandler::GetSavedInt(SavePrefix() + "wave", 0); }
void EnemyArmy::SetWaveNumber(int n) { SaveHandler::SetInt(SavePrefix() + "wave", n, false); }
int EnemyArmy::DefaultHealthPower() { return SaveHandler::GetSavedInt("DefaultHpPower", 0); }
void EnemyArmy::SetDefaultHealthPower(int v) { SaveHandler::SetInt("DefaultHpPower", v, false); }
int EnemyArmy::DefaultDamagePower() { return SaveHandler::GetSavedInt("DefaultDmgPower", 0); }
void EnemyArmy::SetDefaultDamagePower(int v) { SaveHandler::SetInt("DefaultDmgPower", v, false); }

Wave* EnemyArmy::WaveAt(int index) {
    return index >= 0 && static_cast<size_t>(index) < waves.size() ? &waves[static_cast<size_t>(index)] : nullptr;
}

const Wave* EnemyArmy::WaveAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < waves.size() ? &waves[static_cast<size_t>(index)] : nullptr;
}

int EnemyArmy::IndexOf(const Wave* w) const {
    for (size_t i = 0; i < waves.size(); ++i)
        if (&waves[i] == w) return static_cast<int>(i);
    return -1;
}

void EnemyArmy::SetCurrentWave(int index) {
    currentWave_ = WaveAt(index) ? index : -1;
    if (Wave* w = CurrentWave()) w->Spawned = false;
}

Vector3 EnemyArmy::SpawnPosition() const {
    GameObject* sp = spawnpoint.Get();
    return sp ? sp->transform().position() : transform().position();
}

void EnemyArmy::RunSpawnCall(int index, uint64_t run) {
    Wave* wave = WaveAt(index);
    if (wave && wave->SpawnRun() == run) wave->SpawnCall(this);
}

void EnemyArmy::Init() {
    if (WaveNumber() > 0) SetWaveNumber(WaveNumber() - 1);
}

void EnemyArmy::ArmyUpdate() {
    Army::ArmyUpdate();
    if (Wave* w = CurrentWave()) {
        if (!(w->spawnCallback == Utils::TimeoutCallback::None()) && units.empty())
            Utils::ExecuteInstant(w->spawnCallback);
        bool allDead = std::all_of(units.begin(), units.end(), [](const Ref<Entity>& r) {
            Entity* e = r.Get();
            return !e || e->stats.isDead;
        });
        if (w->Spawned && allDead && !waveEndEvent) WinWave();
        return;
    }
    int n = WaveNumber();
    if (n < static_cast<int>(waves.size())) {
        currentWave_ = n;
        SetWaveNumber(n + 1);
        waves[static_cast<size_t>(n)].Spawn(this);
    }
}

void EnemyArmy::WinWave() {
    SaveHandler::SetString(SavePrefix() + "waveInfo", "", false);
    wonWave_ = currentWave_;
    Ref<EnemyArmy> self(this);
    waveEndEvent = GameStateLink::EnqueuePopup([self](const EventQueue::EventPtr& e) {
        if (EnemyArmy* a = self.Get()) a->RunWaveEnd(e);
        else e->End();
    });
    int n = WaveNumber();
    if (n < static_cast<int>(waves.size())) {
        SetCurrentWave(n);
        SpawnedLocation* loc = Location();
        EventsManager::WaveDestroyed(loc ? loc->ID() : 0, n, GameStateLink::PlayerLevel());
        SetWaveNumber(n + 1);
    } else {
        SetWaveNumber(0);
        SetCurrentWave(0);
        SetWaveNumber(1);
        returnToMap = true;
    }
    int level = GameStateLink::PlayerLevel();
    SetDefaultHealthPower(GameStateLink::HpLevelOverhead() + level * GameStateLink::PowerPerLevel());
    SetDefaultDamagePower(GameStateLink::MinDamageLevelOverhead() + level * GameStateLink::PowerPerLevel());
}

void EnemyArmy::RunWaveEnd(const EventQueue::EventPtr& event) {
    // The panels, the top bar, the victory camera and its animations belong to the screens
    // around the battle; what the battle itself owns is the sound and the timing.
    (void)event;
    BattleSounds::Play("victory");
    Ref<EnemyArmy> self(this);
    Utils::SetTimeout(
        [self] {
            if (EnemyArmy* a = self.Get()) a->ShowWaveWin();
        },
        3.0f, false, false);
}

void EnemyArmy::ShowWaveWin() {
    // Without the window (a sandbox, a test of the battle alone) or its wave the sequence
    // goes on as if it had been closed at once; the window calls OnWaveWinClose itself.
    WaveWinScreen* screen = WaveWinScreen::Instance();
    const Wave* won = WaveAt(wonWave_);
    if (screen && won)
        screen->OpenForWave(*won);
    else
        OnWaveWinClose();
}

void EnemyArmy::OnWaveWinClose() {
    Ref<EnemyArmy> self(this);
    if (returnToMap) {
        returnToMap = false;
        MapManager* map = MapManager::Instance();
        SpawnedLocation* loc = Location();
        if (map && loc) {
            // The location is conquered: the map moves on and the scene closes now. The
            // wave-end event outlives the army, so the next pop-up waits until the map is
            // offered.
            EventQueue::EventPtr event = waveEndEvent;
            waveEndEvent = nullptr;
            map->NextLocation();
            loc->Close();
            map->AwaitOffer();
            Ref<MapManager> mapRef(map);
            Utils::SetTimeout(
                [mapRef, event] {
                    if (MapManager* m = mapRef.Get()) m->OfferMap();
                    if (event) event->End();
                },
                3.0f, false, false);
            return;
        }
        // Without a map to move on to, the location's waves simply start over: the counter
        // already points at the second wave with the first as the current one.
    }
    Utils::SetTimeout(
        [self] {
            EnemyArmy* a = self.Get();
            if (!a) return;
            SpawnedLocation* loc = a->Location();
            if (loc)
                if (HeroArmy* heroes = loc->heroArmy.Get()) heroes->DestroyAllMembers(true);
            Utils::SetTimeout(
                [self] {
                    if (EnemyArmy* b = self.Get())
                        if (Wave* w = b->CurrentWave()) w->Spawn(b);
                },
                0.5f, false, false);
            a->EndWaveEndEvent();
        },
        3.0f, false, false);
}

void EnemyArmy::EndWaveEndEvent() {
    if (auto e = waveEndEvent) {
        waveEndEvent = nullptr;
        e->End();
    }
}

void EnemyArmy::Timewarp(float /*t*/) {
    ArmyUpdate();
    for (int i = 0; i < 5; ++i) {
        // Looked up again each time: an attempt may end the wave's spawning.
        Wave* w = CurrentWave();
        if (!w || w->Spawned) break;
        if (!(w->spawnCallback == Utils::TimeoutCallback::None())) Utils::ExecuteInstant(w->spawnCallback);
    }
    for (auto& ref : units)
        if (Entity* e = ref.Get())
            if (EntityBody* b = e->body.Get()) b->Blink(Utils::RandomInCircle() * 3.5f + Vector3::Right() * 3.0f);
}

void EnemyArmy::DisplayInfo(WaveInfoDisplayer& displayer) {
    int n = WaveNumber();
    if (n != displayer.shownWaveNumber)
        displayer.SetWaveText("Wave " + std::to_string(n) + "/" + std::to_string(waves.size()));
    float target = 1;
    if (Wave* w = CurrentWave()) {
        displayer.SetHpText("<sprite=3>" + std::to_string(w->EntityCountLeft()));
        int total = w->EntityCount();
        target = total > 0 ? std::clamp(static_cast<float>(w->EntityCountLeft()) / static_cast<float>(total), 0.0f, 1.0f)
                           : 0.0f;
    } else {
        displayer.SetHpText("?");
    }
    float a = 0.045f;
    if (displayer.barAnim) {
        displayer.barAnim->Set(target, false, true);
        a = 0.045f + 0.455f * displayer.barAnim->Current();
    }
    displayer.SetBarAnchors(0.5f - a, 0.5f + a);
}

}  // namespace km
