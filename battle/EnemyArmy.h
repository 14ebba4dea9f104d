#pragma once
// The enemy side of a location: it fights the player through the location's ordered waves,
// decides when a wave is won, queues the victory sequence and starts the next wave. The wave
// counter and the enemies' default levels are saved.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "battle/Army.h"
#include "battle/Wave.h"
#include "core/EventQueue.h"

namespace km {

class SpawnedLocation;
struct WaveInfoDisplayer;

class EnemyArmy : public Army {
public:
    KM_COMPONENT(EnemyArmy)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::EnemyArmy;

    bool returnToMap = false;
    std::vector<Wave> waves;
    // The waves may come from a content document ("battle/waves_sandbox") instead of the list.
    std::string wavesDocument;
    EventQueue::EventPtr waveEndEvent;

    // The wave being fought, or null. Kept as an index, and the pointer is good for the
    // calling frame only: `waves` may be replaced, which moves every wave.
    Wave* CurrentWave() { return WaveAt(currentWave_); }
    const Wave* CurrentWave() const { return WaveAt(currentWave_); }
    int CurrentWaveIndex() const { return CurrentWave() ? currentWave_ : -1; }
    // waves[index], or null when there is no such wave.
    Wave* WaveAt(int index);
    const Wave* WaveAt(int index) const;
    // The index of `w` in `waves`, or -1 when it is not one of this army's waves.
    int IndexOf(const Wave* w) const;

    // Index of the next wave to start in this location (saved under the location's prefix).
    int WaveNumber() const;
    void SetWaveNumber(int n);
    // Default levels of spawned enemies, shared by all locations.
    static int DefaultHealthPower();
    static void SetDefaultHealthPower(int v);
    static int DefaultDamagePower();
    static void SetDefaultDamagePower(int v);

    void Init() override;
    void ArmyUpdate() override;
    void Timewarp(float t) override;
    void DisplayInfo(WaveInfoDisplayer& displayer);
    void OnWaveWinClose();

    // The location's save prefix ("loc_0_").
    std::string SavePrefix() const;
    Vector3 SpawnPosition() const;
    // Runs the pending spawn attempt of waves[index] if that wave is still in the start
    // `run` (Wave::SpawnRun) the attempt was made for.
    void RunSpawnCall(int index, uint64_t run);

    void Visit(FieldVisitor& v) override;
    void Awake() override;

    // Reads a wave list document ({ "waves": [...] }); on any fault `out` is unchanged and
    // every fault is added to `errors` with the file and path.
    static bool ReadWaves(const nlohmann::json& doc, const std::string& file, std::vector<Wave>& out,
                          std::vector<std::string>& errors);
    void OnDestroy() override;

private:
    void WinWave();
    void RunWaveEnd(const EventQueue::EventPtr& event);
    void ShowWaveWin();
    void EndWaveEndEvent();
    SpawnedLocation* Location() const;
    void SetCurrentWave(int index);

    int currentWave_ = -1;  // index into `waves`
    int wonWave_ = -1;      // index of the wave whose win is being shown
};

}  // namespace km
