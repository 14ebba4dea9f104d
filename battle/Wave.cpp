/*
 * Runs one wave from its start until nothing is left to spawn, and keeps its health and count
 * bookkeeping. Spawn resets the counts, applies the saved record and arms a timeout that asks the
 * army for a spawn attempt. SpawnCall makes that attempt, puts at most one enemy on the field
 * through SpawnOne and arms the next. The health not yet spawned and the army's health on the
 * field give Progress, which decides which entries may appear and raises the damage level of later
 * enemies. Each death lowers aliveCount and saves the record again.
 */
#include "battle/Wave.h"

#include <charconv>
#include <cmath>

#include "battle/Enemy.h"
#include "battle/EnemyArmy.h"
#include "battle/GameStateLink.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "world/SpawnedLocation.h"

namespace km {

namespace {
// Never reset: a number handed out once is never handed out again in the process, so an
// attempt or a death of an earlier run cannot pass for one of a later run.
uint64_t gLastSpawnRun = 0;
}  // namespace

// ---------------- entries ----------------

void Wave::EntityWithCount::Visit(FieldVisitor& v) {
    v.TemplateField("entity", entity);
    v.Field("count", count);
    v.Field("xpWeight", xpWeight);
    v.Field("minProgress", minProgress);
    v.Field("overrideLevel", overrideLevel);
    v.Field("newLevel", newLevel);
    // Out-of-range values would stall a wave for good (a kind that waits for more than the
    // whole wave) or show negative counts.
    if (v.IsReading()) {
        if (count < 0) v.Error("count must be 0 or more");
        if (xpWeight < 0) v.Error("xpWeight must be 0 or more");
        // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
        if (!(minProgress >= 0 && minProgress <= 1)) v.Error("minProgress must be from 0 to 1");
    }
}

// The flag is set before the lookup, so an unknown template is logged once and yields default
// stats from then on. The result is cached: changing `entity` after the first call has no effect
// here.
const Entity::Stats& Wave::EntityWithCount::TemplateStats() const {
    if (statsRead_) return stats_;
    statsRead_ = true;
    const ContentLibrary& content = ContentLibrary::Get();
    if (!content.HasTemplate(entity)) {
        Log::Error("wave entry names unknown enemy template '" + entity + "'");
        return stats_;
    }
    // Built once in a scratch scene that never wakes, the way content is validated.
    Scene scratch;
    scratch.SuspendAwake();
    if (GameObject* g = content.Instantiate(scratch, entity, {}, {}, nullptr))
        if (auto* e = g->GetComponent<Entity>()) stats_ = e->stats;
    return stats_;
}

// ---------------- the wave ----------------

void Wave::Visit(FieldVisitor& v) {
    v.Field("spawnInterval", spawnInterval);
    v.Field("maxInBattle", maxInBattle);
    v.Field("overrideLevel", overrideLevel);
    v.Field("newLevel", newLevel);
    v.Field("mobs", mobs);
    v.Field("experience", experience);
    v.Field("gold", goldReward);
    if (v.IsReading()) {
        if (!(spawnInterval >= 0)) v.Error("spawnInterval must be 0 or more");
        // With a limit below 1, SpawnCall would never find room for an enemy and would re-arm
        // forever.
        if (maxInBattle < 1) v.Error("maxInBattle must be 1 or more");
        if (experience < 0 || goldReward < 0) v.Error("experience and gold must be 0 or more");
    }
}

// The entry's own level wins over the wave's, and the wave's over the army default. SpawnOne sets
// levels in the same precedence; the two must agree, because Spawn adds health to unspawnedHP by
// this level and SpawnOne subtracts the real enemy's maximum health.
int Wave::HealthLevelOf(const EntityWithCount& entry) const {
    if (entry.overrideLevel) return entry.newLevel;
    if (overrideLevel) return newLevel;
    return EnemyArmy::DefaultHealthPower();
}

double Wave::WaveHP() const {
    double sum = 0;
    for (auto& e : mobs) sum += e.TemplateStats().MaxHPAtLevel(HealthLevelOf(e)) * e.count;
    return sum;
}

int Wave::EntityCount() const {
    int n = 0;
    for (auto& e : mobs) n += e.count;
    return n;
}

int Wave::EntityCountLeft() const {
    int n = 0;
    for (auto& e : mobs) n += e.aliveCount;
    return n;
}

float Wave::Progress() const {
    double total = WaveHP();
    if (total <= 0) return 1.0f;  // nothing to take away: the wave is as good as done
    double onField = 0;
    if (EnemyArmy* a = army.Get()) onField = a->SumHP();
    // With a total of 1000, 300 not yet spawned and 200 on the field, progress is 1 - 500/1000 =
    // 0.5. Wounding enemies advances it, not only killing them.
    return static_cast<float>(1.0 - (unspawnedHP + onField) / total);
}

// Weights count per enemy, so the shares add up to the totals again. For 100 xp, three enemies of
// weight 1 and one of weight 2 give w = 5: 20 xp for each of the three and 40 for the other. If
// all weights or counts are zero, everyone carries nothing.
void Wave::Divide(float xp, double gold) {
    float w = 0;
    for (auto& e : mobs) w += e.xpWeight * static_cast<float>(e.count);
    for (auto& e : mobs) {
        e.xp = w > 0 ? xp / w * e.xpWeight : 0.0f;
        e.gold = w > 0 ? gold / static_cast<double>(w) * static_cast<double>(e.xpWeight) : 0.0;
    }
}

void Wave::Spawn(EnemyArmy* army_) {
    army = army_;
    // A wave may be fought again (a location's waves start over): begin from a clean slate.
    Spawned = false;
    unspawnedHP = 0;
    for (auto& e : mobs) {
        unspawnedHP += e.TemplateStats().MaxHPAtLevel(HealthLevelOf(e)) * e.count;
        e.leftCount = e.aliveCount = e.count;
    }
    // Must follow the reset above, since it lowers the full counts and health to what the record
    // says. It also needs `army` set, because the save key takes its prefix from there.
    ReadCurrentWaveInfo();
    Utils::RemoveTimeout(spawnCallback);
    // The new number has to be in place before arming, because ArmNextAttempt copies it into the
    // callback.
    spawnRun_ = ++gLastSpawnRun;
    ArmNextAttempt(army_, 3.0f);
    WriteCurrentWaveInfo();
}

void Wave::ArmNextAttempt(EnemyArmy* army_, float after) {
    Ref<EnemyArmy> ref(army_);
    const int index = army_->IndexOf(this);
    const uint64_t run = spawnRun_;
    spawnCallback = Utils::SetTimeout(
        [ref, index, run] {
            if (EnemyArmy* a = ref.Get()) a->RunSpawnCall(index, run);
        },
        after, false, false);
}

// One attempt. When the field is full, a pause is on or no entry qualifies, it spawns nothing but
// still re-arms, so the wave keeps polling. Spawned turns true only on the attempt after the last
// enemy was taken, and that attempt ends the chain.
void Wave::SpawnCall(EnemyArmy* army_) {
    bool anyLeft = false;
    for (auto& e : mobs) anyLeft |= e.leftCount > 0;
    if (!anyLeft) {
        Spawned = true;
        spawnCallback = Utils::TimeoutCallback::None();
        return;
    }
    if (static_cast<int>(army_->AliveCount()) < maxInBattle && !SpawnedLocation::AnyPaused() &&
        GameStateLink::SolidersEverSpawned() >= 2) {
        float p = Progress();
        bool anyQualifies = false;
        for (auto& e : mobs) anyQualifies |= e.leftCount > 0 && e.minProgress <= p;
        // The redraw loop below ends only if some entry qualifies, so this check must use the same
        // condition. Redrawing gives each qualifying entry the same chance, however many enemies
        // it has left.
        if (anyQualifies) {
            size_t i;
            do {
                i = static_cast<size_t>(Random::Range(0, static_cast<int>(mobs.size())));
            } while (!(mobs[i].leftCount > 0 && mobs[i].minProgress <= p));
            SpawnOne(army_, i, p);
        }
    }
    // Now and then the next attempt comes after 0.2 seconds instead of the set interval, which
    // breaks up the rhythm.
    ArmNextAttempt(army_, Random::Range(0, 3) == 0 ? 0.2f : spawnInterval);
}

void Wave::SpawnOne(EnemyArmy* army_, size_t entryIndex, float p) {
    EntityWithCount& entry = mobs[entryIndex];
    Vector3 at = army_->SpawnPosition();
    GameObject* g = ContentLibrary::Get().Instantiate(army_->gameObject()->scene(), entry.entity, at, {}, nullptr);
    Enemy* enemy = g ? g->GetComponent<Enemy>() : nullptr;
    if (!enemy) {
        // Bad content must not stall the wave: count the enemy as spawned and dead.
        Log::Error("wave entry '" + entry.entity + "' does not make an enemy; skipped");
        if (g) g->scene().Destroy(g);
        entry.leftCount -= 1;
        entry.aliveCount -= 1;
        // Takes off exactly what Spawn added for this enemy, so the wave can still reach full
        // progress.
        unspawnedHP -= entry.TemplateStats().MaxHPAtLevel(HealthLevelOf(entry));
        WriteCurrentWaveInfo();
        return;
    }
    enemy->xp = entry.xp;
    enemy->SetReward(entry.gold);
    Ref<EnemyArmy> armyRef(army_);
    const int index = army_->IndexOf(this);
    const uint64_t run = spawnRun_;
    // Only aliveCount changes here; leftCount already dropped at the spawn. A successful spawn
    // therefore needs no save, as the record holds alive counts alone.
    enemy->onDeathAction.push_back([armyRef, index, run, entryIndex](Entity&, DamageSource&) {
        EnemyArmy* a = armyRef.Get();
        Wave* wave = a ? a->WaveAt(index) : nullptr;
        if (!wave || wave->spawnRun_ != run || entryIndex >= wave->mobs.size()) return;
        wave->mobs[entryIndex].aliveCount -= 1;
        wave->WriteCurrentWaveInfo();
    });
    enemy->ShowArmor(true);
    // The bonus grows with progress and is cut to a whole level: a spread of 10 at progress 0.37
    // adds 3.
    int extra = static_cast<int>(p * static_cast<float>(GameStateLink::MaxDamageOverhead() -
                                                         GameStateLink::MinDamageLevelOverhead()));
    enemy->SetLevel(EnemyArmy::DefaultHealthPower(), EnemyArmy::DefaultDamagePower() + extra);
    if (overrideLevel) enemy->SetLevel(newLevel, newLevel);
    if (entry.overrideLevel) enemy->SetLevel(entry.newLevel, newLevel);
    // Done after the levels are set, since maximum health depends on them. The enemy's health
    // moves from the unspawned sum to the field's, so Progress does not count it twice.
    unspawnedHP -= enemy->stats.MaxHP();
    army_->ToBattle(enemy);
    entry.leftCount -= 1;
}

// ---------------- progress record ----------------

std::string Wave::ProgressKey() const {
    EnemyArmy* a = army.Get();
    return (a ? a->SavePrefix() : SpawnedLocation::CurrentSavePrefix()) + "waveInfo";
}

std::string Wave::ProgressRecord() const {
    std::string record;
    for (size_t i = 0; i < mobs.size(); ++i) {
        if (i) record += "!";
        record += std::to_string(i) + "_" + std::to_string(mobs[i].aliveCount);
    }
    return record;
}

void Wave::WriteCurrentWaveInfo() const { SaveHandler::SetString(ProgressKey(), ProgressRecord(), false); }

// Expects full counts and full unspawnedHP, as Spawn leaves them. An entry of 5 with 3 recorded
// alive loses two enemies' health and gets 3 left to spawn, so enemies that were on the field at
// the save are spawned anew.
void Wave::ReadCurrentWaveInfo() {
    std::string record = SaveHandler::GetSavedString(ProgressKey(), "");
    if (record.empty()) return;
    size_t start = 0;
    while (start <= record.size()) {
        size_t end = record.find('!', start);
        if (end == std::string::npos) end = record.size();
        std::string_view item(record.data() + start, end - start);
        size_t sep = item.find('_');
        int index = -1, alive = -1;
        bool ok = sep != std::string_view::npos &&
                  std::from_chars(item.data(), item.data() + sep, index).ec == std::errc{} &&
                  std::from_chars(item.data() + sep + 1, item.data() + item.size(), alive).ec == std::errc{};
        if (!ok || index < 0 || alive < 0) {
            // A damaged record must not hand out negative or made-up enemies.
            Log::Warning("wave progress record item '" + std::string(item) + "' is damaged; ignored");
        } else if (static_cast<size_t>(index) < mobs.size()) {
            EntityWithCount& e = mobs[static_cast<size_t>(index)];
            // Caps the record at the entry's count, in case the content now has fewer of this kind
            // than when it was saved.
            int a = std::min(alive, e.count);
            unspawnedHP -= e.TemplateStats().MaxHPAtLevel(HealthLevelOf(e)) * std::max(0, e.count - a);
            e.leftCount = e.aliveCount = a;
        }
        // For the last item `end` is the record's size, so `start` passes it and the loop stops.
        start = end + 1;
    }
}

}  // namespace km
