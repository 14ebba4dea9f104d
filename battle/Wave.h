#pragma once
// One enemy wave: which enemy templates, how many of each, how the wave's experience and gold
// is shared among them and from how far into the wave each kind may appear. A started wave
// trickles its enemies onto the field one at a time through a re-arming timeout. How many of
// each kind are still alive is saved (the progress record), so a restarted game resumes the
// wave where it was.

#include <cstdint>
#include <string>
#include <vector>

#include "battle/Entity.h"
#include "core/Utils.h"
#include "engine/Fields.h"

namespace km {

class EnemyArmy;

class Wave {
public:
    struct EntityWithCount {
        std::string entity;  // enemy template id
        int count = 0;
        float xpWeight = 1;
        float minProgress = 0;
        float xp = 0;      // experience carried by one such enemy (Divide)
        double gold = 0;   // gold carried by one such enemy (Divide)
        int leftCount = 0;   // still to be spawned
        int aliveCount = 0;  // not dead yet, spawned or not
        bool overrideLevel = false;
        int newLevel = 1;

        // The template's stats, read once (base health for the wave's totals).
        const Entity::Stats& TemplateStats() const;
        void Visit(FieldVisitor& v);

    private:
        mutable bool statsRead_ = false;
        mutable Entity::Stats stats_;
    };

    float spawnInterval = 0.5f;
    int maxInBattle = 10;
    bool overrideLevel = false;
    int newLevel = 1;
    Ref<EnemyArmy> army;
    std::vector<EntityWithCount> mobs;
    bool Spawned = false;
    double unspawnedHP = 0;
    Utils::TimeoutCallback spawnCallback = Utils::TimeoutCallback::None();
    // The wave's experience and gold totals as content gives them; the map shares its own
    // expected income instead when it exists (Divide).
    float experience = 0;
    double goldReward = 0;

    void Visit(FieldVisitor& v);

    int HealthLevelOf(const EntityWithCount& entry) const;
    double WaveHP() const;
    int EntityCount() const;
    int EntityCountLeft() const;
    float Progress() const;

    void Divide(float xp, double gold);
    void Spawn(EnemyArmy* army);
    void SpawnCall(EnemyArmy* army);
    void ReadCurrentWaveInfo();
    void WriteCurrentWaveInfo() const;
    // The progress record text for the entries' alive counts ("0_5!1_0!2_3").
    std::string ProgressRecord() const;

    // Which start of the wave its pending spawn attempts and its enemies belong to. They hold
    // the wave's index in its army and this number instead of a pointer, since the army's
    // list may be replaced (or the wave started again) before they fire: then they find
    // another number and do nothing.
    uint64_t SpawnRun() const { return spawnRun_; }

private:
    void SpawnOne(EnemyArmy* army, size_t entryIndex, float progress);
    void ArmNextAttempt(EnemyArmy* army, float after);
    std::string ProgressKey() const;

    uint64_t spawnRun_ = 0;
};

}  // namespace km
