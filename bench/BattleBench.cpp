// The battle's cost: one frame of a full field (20 heroes, 10 enemies, arrows and rain in
// flight, burning and frozen combatants) with entities, effects, AI, bodies, weapons,
// projectiles, armies and the physics step together; and sixty seconds of that battle at
// 60 frames a second, reported as wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "abilities/BoosterManager.h"
#include "battle/BurningEffect.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/FrozenEffect.h"
#include "battle/HeroArmy.h"
#include "battle/Projectile.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// The built content, as the game loads it.
bool LoadBattleContent() {
    static int state = 0;
    if (state) return state > 0;
    std::vector<std::string> errors;
    state = LoadGameContent(KETTLEMARK_DATA_DIR, errors) ? 1 : -1;
    for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
    return state > 0;
}

// A full field that stays full: combatants with deep health pools, replaced when one falls;
// a few rain projectiles always falling; some combatants burning, some frozen.
class FullField {
public:
    explicit FullField(uint32_t seed) {
        HeadlessGame::Options o;
        o.dataDir = dir_.path();
        o.seed = seed;
        o.boot = [](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            GameObject* state = s.CreateObject("Game");
            state->AddComponent<GameManager>();
            state->AddComponent<BoosterManager>();
            PhysicsWorld::Ensure(s);
            ContentLibrary::Get().Instantiate(s, "battle/battlefield", {}, {}, nullptr);
            ContentLibrary::Get().Instantiate(s, "battle/location", {}, {}, nullptr);
        };
        game_ = std::make_unique<HeadlessGame>(o);
        SpawnedLocation* loc = SpawnedLocation::Current();
        loc->enemyArmy->waves.clear();  // the bench keeps its own enemies on the field
        loc->Connect();
        GameManager::Instance()->SetSolidersEverSpawned(2);
        Refill();
        game_->Step(120);  // everyone on the strip, arrows flying
    }

    void Frame() {
        game_->Step();
        if (++frames_ % 30 == 0) Refill();
    }
    size_t Projectiles() const { return Projectile::LiveCount(); }

private:
    void Refill() {
        SpawnedLocation* loc = SpawnedLocation::Current();
        static const char* heroes[] = {"battle/heroes/knight", "battle/heroes/archer", "battle/heroes/mage",
                                       "battle/heroes/archer"};
        static const char* enemies[] = {"battle/enemies/grunt", "battle/enemies/raider", "battle/enemies/slinger"};
        while (loc->heroArmy->AliveCount() < 20) Enlist(heroes[next_++ % 4], loc->heroArmy.Get(), -7);
        while (loc->enemyArmy->AliveCount() < 10) Enlist(enemies[next_++ % 3], loc->enemyArmy.Get(), 7);
        int burning = 0, frozen = 0;
        for (auto& r : loc->enemyArmy->units)
            if (Entity* e = r.Get()) {
                if (burning < 3 && !e->stats.isDead) {
                    e->AddEffectImmediate(std::make_shared<BurningEffect>(1.5f), Entity::SameClass<BurningEffect>());
                    ++burning;
                } else if (frozen < 2 && !e->stats.isDead) {
                    e->AddEffectImmediate(std::make_shared<FrozenEffect>(0.5f), Entity::SameClass<FrozenEffect>());
                    ++frozen;
                }
            }
        // Rain keeps falling on random enemies.
        for (int i = 0; i < 4; ++i) {
            auto& units = loc->enemyArmy->units;
            Entity* t = units.empty() ? nullptr : units[static_cast<size_t>(Random::Range(0, static_cast<int>(units.size())))].Get();
            if (!t) continue;
            const char* kind = i % 2 ? "battle/projectiles/rain_frost" : "battle/projectiles/rain_fire";
            if (GameObject* g = ContentLibrary::Get().Instantiate(game_->scene(), kind,
                                                                  t->BodyPosition() + Vector3{-4, 9, 0}, {}, nullptr))
                g->GetComponent<Projectile>()->Init(nullptr, t);
        }
    }
    void Enlist(const char* id, Army* army, float x) {
        GameObject* g = ContentLibrary::Get().Instantiate(game_->scene(), id, {x, 0, 0}, {}, nullptr);
        Entity* e = g->GetComponent<Entity>();
        e->SetLevel(45, 0);  // about 70 times the base health: a long fight
        e->ShowArmor(true);
        army->ToBattle(e);
    }

    test::FreshGameGlobals fresh_;  // first: reset before the world, again after it
    test::TempDir dir_;
    std::unique_ptr<HeadlessGame> game_;
    size_t next_ = 0;
    int frames_ = 0;
};

// The store's quick saves (every enlisted hero counts) flush to the disk; on a tmpfs that
// costs what the phone's flash write would cost the frame, not a spinning disk's sync.
void SaveOnTmpfs() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
}

void BM_FullFieldFrame(benchmark::State& state) {
    SaveOnTmpfs();
    if (!LoadBattleContent()) {
        state.SkipWithError("battle content did not load");
        return;
    }
    Log::SetMinimumLevel(LogLevel::Error);
    FullField field(11);
    size_t inFlight = 0, frames = 0;
    for (auto _ : state) {
        field.Frame();
        inFlight += field.Projectiles();
        ++frames;
    }
    state.counters["projectiles_in_flight"] = static_cast<double>(inFlight) / static_cast<double>(frames ? frames : 1);
    state.counters["entities"] = static_cast<double>(Entity::LiveCount());
}
BENCHMARK(BM_FullFieldFrame)->Unit(benchmark::kMicrosecond)->MinTime(3);

void BM_SixtySecondsOfBattle(benchmark::State& state) {
    SaveOnTmpfs();
    if (!LoadBattleContent()) {
        state.SkipWithError("battle content did not load");
        return;
    }
    Log::SetMinimumLevel(LogLevel::Error);
    for (auto _ : state) {
        FullField field(23);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 60 * 60; ++i) field.Frame();
        std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
    }
}
BENCHMARK(BM_SixtySecondsOfBattle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
