// The game state's frame: the top bar (two read-outs with level, gold and diamond labels and a
// fill bar) plus the booster button, on a quiet frame and on a frame where gold was earned and
// the counter glides.
#include <benchmark/benchmark.h>

#include <memory>

#include "abilities/BoosterManager.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

struct TopBarWorld {
    test::FreshGameGlobals fresh;  // first: reset before the world, again after it
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    GameManager* gm = nullptr;

    TopBarWorld() {
        Log::SetMinimumLevel(LogLevel::Warning);
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            GameObject* state = s.CreateObject("Game");
            gm = state->AddComponent<GameManager>();
            auto* boosters = state->AddComponent<BoosterManager>();
            boosters->activeBoosters.push_back(std::make_shared<GoldBooster>("gold_ad", 2));
            auto label = [&s](const char* n) { return s.CreateObject(n)->AddComponent<Text>(); };
            for (int i = 0; i < 2; ++i) {
                GameManager::LevelInfoDisplayer d;
                d.levelLabel = label("Level");
                d.goldLabel = label("Gold");
                d.diamondsLabel = label("Diamonds");
                d.fillBar = s.CreateObject("Fill")->AddComponent<Image>();
                gm->levelInfoDisplayers.push_back(d);
            }
            gm->boosterButton = s.CreateObject("Booster")->AddComponent<GraphicsSwitch>();
        };
        game = std::make_unique<HeadlessGame>(o);
        gm->SetLevel(12);
        gm->SetXP(420);
        gm->SetDiamonds(350);
        gm->AddGold(1'234'567, "setup", true);
        game->RunFor(1);  // counters settled
    }
};

void BM_GameManagerFrameQuiet(benchmark::State& state) {
    TopBarWorld world;
    for (auto _ : state) {
        Time::BeginFrame(1.0 / 60.0);
        world.gm->Update();
    }
}
BENCHMARK(BM_GameManagerFrameQuiet);

// Gold earned every frame: the counter glides, so the gold text is formatted each frame.
void BM_GameManagerFrameEarning(benchmark::State& state) {
    TopBarWorld world;
    for (auto _ : state) {
        Time::BeginFrame(1.0 / 60.0);
        world.gm->AddGold(37, "enemy", true);
        world.gm->Update();
    }
}
BENCHMARK(BM_GameManagerFrameEarning);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
