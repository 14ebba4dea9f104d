// The abilities' share of a battle frame: a full field (20 heroes, 10 enemies with deep
// health pools, replaced when one falls) with sixty fire-rain arrows always falling on the
// enemies and a summoned superhero fighting among the heroes (summoned again whenever it has
// left). One frame is everything the battle runs: entities, effects, AI, bodies, weapons,
// projectiles, armies, the physics step and the superhero's own timers. Target: 0.5 ms in a
// Release build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "abilities/Superhero.h"
#include "abilities/SuperheroManager.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "battle/Projectile.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRain = 60;

bool LoadContent() {
    static int state = 0;
    if (state) return state > 0;
    std::vector<std::string> errors;
    state = LoadGameContent(KETTLEMARK_DATA_DIR, errors) ? 1 : -1;
    for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
    return state > 0;
}

class AbilitiesField {
public:
    AbilitiesField(uint32_t seed, bool rain, bool superhero)
        : withRain_(rain), withHero_(superhero) {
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
            GameObject* m = s.CreateObject("Superheroes");
            s.SuspendAwake();
            auto* heroes = m->AddComponent<SuperheroManager>();
            heroes->superheros = {"abilities/superheroes/paladin", "abilities/superheroes/ranger",
                                  "abilities/superheroes/archmage"};
            heroes->spawnEffectTemplate = "battle/fx/superhero_spawn";
            s.ResumeAwake();
        };
        game_ = std::make_unique<HeadlessGame>(o);
        SpawnedLocation* loc = SpawnedLocation::Current();
        loc->enemyArmy->waves.clear();  // the bench keeps its own enemies on the field
        loc->Connect();
        GameManager::Instance()->SetSolidersEverSpawned(2);
        SuperheroManager* heroes = SuperheroManager::Instance();
        heroes->SelectSuperhero(heroes->At(0), true);
        Refill();
        game_->Step(120);  // everyone on the strip, the rain falling
    }

    void Frame() {
        if (withHero_) KeepSuperhero();
        if (withRain_) KeepRaining();
        game_->Step();
        if (++frames_ % 30 == 0) Refill();
    }
    size_t Projectiles() const { return Projectile::LiveCount(); }
    size_t Rain() const { return rain_.size(); }
    bool SuperheroOnField() const { return SuperheroManager::Instance()->IsOnField(); }

private:
    // Summoned again as soon as it has gone (the video reset, in effect).
    void KeepSuperhero() {
        SuperheroManager* heroes = SuperheroManager::Instance();
        if (heroes->IsOnField()) return;
        heroes->ResetCooldown();
        heroes->TrySpawnSuperhero();
    }
    // A fire-rain arrow for every one that has landed, on a random enemy.
    void KeepRaining() {
        std::erase_if(rain_,
                      [](const Ref<GameObject>& r) { return !r.Get() || r.Get()->IsDestroying(); });
        SpawnedLocation* loc = SpawnedLocation::Current();
        auto& units = loc->enemyArmy->units;
        for (int tries = 0; rain_.size() < kRain && !units.empty() && tries < 200; ++tries) {
            Entity* t =
                units[static_cast<size_t>(Random::Range(0, static_cast<int>(units.size())))].Get();
            if (!t || t->stats.isDead) continue;
            if (GameObject* g = ContentLibrary::Get().Instantiate(
                    game_->scene(), "abilities/rain/rain_fire",
                    t->BodyPosition() +
                        Vector3{Random::Range(-1.0f, 1.0f) - 4, Random::Range(8.0f, 10.0f), 0},
                    {}, nullptr)) {
                g->GetComponent<Projectile>()->Init(nullptr, t);
                rain_.emplace_back(g);
            }
        }
    }
    void Refill() {
        SpawnedLocation* loc = SpawnedLocation::Current();
        static const char* heroes[] = {"battle/heroes/knight", "battle/heroes/archer",
                                       "battle/heroes/mage", "battle/heroes/archer"};
        static const char* enemies[] = {"battle/enemies/grunt", "battle/enemies/raider",
                                        "battle/enemies/slinger"};
        // The superhero counts among the twenty.
        while (loc->heroArmy->AliveCount() < 20)
            Enlist(heroes[next_++ % 4], loc->heroArmy.Get(), -7);
        while (loc->enemyArmy->AliveCount() < 10)
            Enlist(enemies[next_++ % 3], loc->enemyArmy.Get(), 7);
    }
    void Enlist(const char* id, Army* army, float x) {
        GameObject* g =
            ContentLibrary::Get().Instantiate(game_->scene(), id, {x, 0, 0}, {}, nullptr);
        Entity* e = g->GetComponent<Entity>();
        e->SetLevel(45, 0);  // about 70 times the base health: a long fight
        e->ShowArmor(true);
        army->ToBattle(e);
    }

    test::FreshGameGlobals fresh_;  // first: reset before the world, again after it
    test::TempDir dir_;
    std::unique_ptr<HeadlessGame> game_;
    bool withRain_, withHero_;
    std::vector<Ref<GameObject>> rain_;
    size_t next_ = 0;
    int frames_ = 0;
};

void SaveOnTmpfs() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
}

void BM_FullFieldWithRainAndSuperhero(benchmark::State& state) {
    SaveOnTmpfs();
    if (!LoadContent()) {
        state.SkipWithError("content did not load");
        return;
    }
    Log::SetMinimumLevel(LogLevel::Error);
    AbilitiesField field(13, state.range(0) != 0, state.range(1) != 0);
    size_t inFlight = 0, rain = 0, withHero = 0, frames = 0;
    for (auto _ : state) {
        field.Frame();
        inFlight += field.Projectiles();
        rain += field.Rain();
        withHero += field.SuperheroOnField() ? 1 : 0;
        ++frames;
    }
    const double n = static_cast<double>(frames ? frames : 1);
    state.counters["projectiles_in_flight"] = static_cast<double>(inFlight) / n;
    state.counters["rain_arrows"] = static_cast<double>(rain) / n;
    state.counters["superhero_on_field"] = static_cast<double>(withHero) / n;
    state.counters["entities"] = static_cast<double>(Entity::LiveCount());
}
// {rain, superhero}: the full case first, then each alone and neither, to tell their costs.
BENCHMARK(BM_FullFieldWithRainAndSuperhero)
    ->ArgNames({"rain", "superhero"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
