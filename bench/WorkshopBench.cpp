// The main screen's cost: one frame of the first location with its three workshops working
// (workers carrying, smiths forging, heroes walking in, waiting and walking out, every station
// tapped) above a full
// battle (19 heroes, 10 enemies), headless, with everything the frame runs: timeouts, store,
// game state, location and armies, the workshops' lines and panels, entities, bodies,
// weapons, projectiles, UI and the physics step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessGame.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/SkinCards.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

namespace fs = std::filesystem;

bool LoadContent() {
    static int state = 0;
    if (state) return state > 0;
    std::vector<std::string> errors;
    state = LoadGameContent(KETTLEMARK_DATA_DIR, errors) ? 1 : -1;
    for (auto& e : errors) std::fprintf(stderr, "bench: %s\n", e.c_str());
    return state > 0;
}

class MainScreen {
public:
    explicit MainScreen(uint32_t seed) {
        HeadlessGame::Options o;
        o.dataDir = dir_.path();
        o.seed = seed;
        o.boot = [](Scene& s) {
            BootScene(s, "scenes/main");
            GDPRManager::SetInitialSet(true);  // no first-launch question holds the battle
        };
        game_ = std::make_unique<HeadlessGame>(o);
        GameManager* gm = GameManager::Instance();
        gm->SetLevel(10);
        gm->SetGold(1);
        game_->Step(2);  // the location opens, its workshops connect
        for (int i = 0; i < HeroWorkshop::Count(); ++i) {
            HeroWorkshop* w = HeroWorkshop::At(i);
            w->TryPurchase();
            // A bought workshop waits for its look from the skin cards.
            if (auto* cards = CardSelectorScreen::Instance()) cards->Claim();
            w->speedLevel->SetLevel(50);   // the busiest line
            w->damageLevel->SetLevel(30);  // opens three rack slots
        }
        SpawnedLocation* loc = SpawnedLocation::Current();
        loc->enemyArmy->waves.clear();  // the bench keeps its own enemies on the field
        Refill();
        for (int i = 0; i < 600; ++i) Frame();  // every station busy, heroes on the way in and out
    }

    void Frame() {
        game_->Step();
        if (++frames_ % 30 == 0) Refill();
        if (frames_ % 15 == 0) TapEverything();
    }

    // Heroes and workers walking in the workshop column.
    int InWorkshops() const {
        std::vector<Entity*> all;
        game_->scene().FindComponents(all);
        int n = 0;
        for (Entity* e : all) n += e->IsEnlisted ? 0 : 1;
        return n;
    }

private:
    // A player tapping away at every station: the busiest the line gets.
    void TapEverything() {
        for (int i = 0; i < HeroWorkshop::Count(); ++i) {
            HeroWorkshop* w = HeroWorkshop::At(i);
            w->OnHeroTap();
            w->OnSmithTap();
            w->OnTransporterTap();
        }
    }
    void Refill() {
        SpawnedLocation* loc = SpawnedLocation::Current();
        static const char* heroes[] = {"battle/heroes/knight", "battle/heroes/archer",
                                       "battle/heroes/mage"};
        static const char* enemies[] = {"battle/enemies/grunt", "battle/enemies/raider",
                                        "battle/enemies/slinger"};
        // 19: room for the workshops' newcomers, who leave again when they make it 20.
        while (loc->heroArmy->AliveCount() < 19)
            Enlist(heroes[next_++ % 3], loc->heroArmy.Get(), -7);
        while (loc->enemyArmy->AliveCount() < 10)
            Enlist(enemies[next_++ % 3], loc->enemyArmy.Get(), 7);
    }
    void Enlist(const char* id, Army* army, float x) {
        GameObject* g =
            ContentLibrary::Get().Instantiate(game_->scene(), id, {x, 0, 0}, {}, nullptr);
        Entity* e = g->GetComponent<Entity>();
        e->SetLevel(45, 0);  // a long fight
        e->ShowArmor(true);
        army->ToBattle(e);
    }

    test::FreshGameGlobals fresh_;
    test::TempDir dir_;
    std::unique_ptr<HeadlessGame> game_;
    size_t next_ = 0;
    int frames_ = 0;
};

void BM_MainScreenFrame(benchmark::State& state) {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
    if (!LoadContent()) {
        state.SkipWithError("content did not load");
        return;
    }
    Log::SetMinimumLevel(LogLevel::Error);
    MainScreen screen(11);
    for (auto _ : state) screen.Frame();
    state.counters["entities"] = static_cast<double>(Entity::LiveCount());
    state.counters["in_workshops"] = static_cast<double>(screen.InWorkshops());
    state.counters["workshops"] = static_cast<double>(HeroWorkshop::Count());
}
BENCHMARK(BM_MainScreenFrame)->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
