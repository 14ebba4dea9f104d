// One whole headless frame of a busy battle's decorations: 40 pooled effects alive (burning,
// ice, shields, deaths), 30 floating numbers rising and fading, and 100 coins in flight to the
// top bar, each replaced as it is spent so the counts hold. The target is at most 0.3 ms a
// frame in a release build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "battle/DamageSource.h"
#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Canvas.h"
#include "presentation/ParticleManager.h"
#include "support/GameGlobals.h"
#include "world/FlyingCoin.h"

namespace km {
namespace {

// These size the slot arrays and the loops that keep them full. The mixes below repeat every four
// or three slots, so 40 effects make ten of each kind and 30 texts ten of each kind.
constexpr int kEffects = 40, kTexts = 30, kCoins = 100;

// False (with the faults on stderr) when the content does not load; nothing is measured then.
bool LoadContent() {
    // Minus one means not tried yet, 0 failed, 1 loaded. The benchmark library may call the
    // function several times while it settles on an iteration count, and the later calls reuse
    // this result.
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    // Two steps up from this source file, so the templates come from the source tree, while the
    // data folder set in the benchmark is the built one.
    std::filesystem::path root =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "content";
    std::vector<std::string> errors;
    PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
    auto library = std::make_shared<ContentLibrary>();
    loaded = library->LoadFolder(root, errors) ? 1 : 0;
    for (auto& e : errors) fprintf(stderr, "%s\n", e.c_str());
    ContentLibrary::Set(library);
    return loaded == 1;
}

void BM_EffectsFrame(benchmark::State& state) {
    if (!LoadContent()) {
        state.SkipWithError("the content did not load");
        return;
    }
    // Globals outlive a run, so they are cleared before the new world is made.
    test::ResetGameGlobals();
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    HeadlessGame game{{}};
    Scene& scene = game.scene();
    scene.CreateObject("Services")->AddComponent<Utils>();
    auto* pm = scene.CreateObject("Effects")->AddComponent<ParticleManager>();
    pm->dmgFloat = "battle/fx/damage_text";
    pm->healFloat = "battle/fx/heal_text";
    pm->haisFloat = "battle/fx/earning_text";
    // These must match the keys registered in the next statement, as refill asks for effects by
    // these names.
    const char* names[] = {"Burn", "Freeze", "Shield", "DefaultDeath"};
    pm->particles = {{"Burn", "battle/fx/burn"},
                     {"Freeze", "battle/fx/freeze"},
                     {"Shield", "battle/fx/shield"},
                     {"DefaultDeath", "battle/fx/death"}};
    GameObject* ui = scene.CreateObject("TopBar");
    ui->AddComponent<Canvas>();
    game.Step();

    // Ten to a row, by integer division: slot 37 lands at x = 7 - 5 = 2, y = 3.
    auto at = [](int i) {
        return Vector3{static_cast<float>(i % 10) - 5, static_cast<float>(i / 10), 0};
    };
    std::vector<Ref<GameObject>> effects(kEffects), texts(kTexts), coins(kCoins);
    DamageSource hit(nullptr, nullptr, 1234, DamageSource::Type::PHYSICAL, true);
    // Counts texts and coins, the first 130 included, but not effects.
    int spawned = 0;
    auto refill = [&] {
        for (int i = 0; i < kEffects; ++i) {
            GameObject* e = effects[i].Get();
            // A pooled effect can be switched off rather than destroyed, so a live reference is
            // not enough to call the slot full.
            if (!e || !e->activeInHierarchy()) effects[i] = pm->SpawnEffect(names[i % 4], at(i));
        }
        for (int i = 0; i < kTexts; ++i)
            if (!texts[i].Get()) {
                texts[i] = i % 3 == 0   ? pm->SpawnDamage(at(i), hit)
                           : i % 3 == 1 ? pm->SpawnHeal(at(i), 250)
                                        : pm->SpawnEarning(at(i), 1.5e6);
                ++spawned;
            }
        for (int i = 0; i < kCoins; ++i)
            if (!coins[i].Get()) {
                GameObject* c = ContentLibrary::Get().Instantiate(scene, "rewards/flying_coin",
                                                                  {0, 0, 0}, {}, ui);
                if (auto* f = c ? c->GetComponent<FlyingCoin>() : nullptr)
                    f->Init({400, 900, 0}, nullptr, 1.0f);
                // If the template gave nothing, the slot stays empty and is tried again next
                // frame.
                coins[i] = c;
                ++spawned;
            }
    };
    // The first fill and its frame stay outside the timing; later replacements are part of the
    // measured frame.
    refill();
    game.Step();
    for (auto _ : state) {
        refill();
        game.Step();
    }
    // Counted after the last step with no refill, so whatever ended in that frame is missing from
    // the totals.
    int alive = 0;
    for (auto& e : effects) alive += e.Get() && e->activeInHierarchy();
    state.counters["effects"] = alive;
    state.counters["texts"] = static_cast<double>(TextParticle::LiveCount());
    int flying = 0;
    for (auto& c : coins) flying += c.Get() != nullptr;
    state.counters["coins"] = flying;
    state.counters["spawned"] = spawned;
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
