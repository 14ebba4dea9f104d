/*
 * Plays a full battlefield with the sandbox for 40 simulated seconds and prints the state of both
 * sides every five. It then renders the scene to an image and prints the sound counts and a short
 * ray test from the first hero. It holds no expectations, so its result is the printed text and
 * the picture.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "BattleFixture.h"
#include "battle/BattleSandbox.h"
#include "battle/EntityBody.h"
#include "battle/Projectile.h"
#include "battle/BattleSounds.h"
#include "core/GameManager.h"
#include "presentation/ParticleManager.h"
#include "engine/physics/Physics.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/Application.h"
namespace km::test {
TEST_F(BattleTest, Diag) {
    std::map<std::string,int> sounds;
    // The sink writes to a local map by reference, so it has to be removed before the test
    // returns, as the last line does.
    BattleSounds::SetSink([&](std::string_view n){ sounds[std::string(n)]++; });
    ContentLibrary::Get().Instantiate(scene(), "battle/battlefield", {}, {}, nullptr);
    ContentLibrary::Get().Instantiate(scene(), "battle/sandbox", {}, {}, nullptr);
    for (int s = 0; s < 40; s += 5) {
        RunSeconds(5);
        GameManager* gm = GameManager::Instance();
        double hx=0; int n=0;
        // Entries whose hero is gone are skipped, so the average divides by n, not by the list's
        // size.
        for (auto& r : heroes()->units) if (auto* e=r.Get()) { hx += e->BodyPosition().x; n++; }
        std::printf("t=%3d wave=%d heroes=%zu(avg x %.2f) enemies=%zu gold=%.1f xp=%.1f lvl=%d proj=%zu texts=%zu eff=%zu\n", s+5, enemies()->WaveNumber(),
            heroes()->units.size(), n? hx/n:0, enemies()->units.size(), gm->Gold(), gm->XP(), gm->Level(), Projectile::LiveCount(), TextParticle::LiveCount(), StatusEffect::LiveCount());
    }
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    OffscreenRenderer r(540, 960);
    r.Render(scene());
    r.SavePng("/tmp/battle.png");
    for (auto& [k,v] : sounds) std::printf("%s:%d ", k.c_str(), v);
    std::printf("\n");
    // self hit check
    auto* h = heroes()->units.empty() ? nullptr : heroes()->units[0].Get();
    if (h) { RaycastHit hit; bool b = Physics::Raycast(h->BodyPosition()+Vector3::Up(), {1,0,0}, 0.7f, hit, Physics::LayerBit(h->gameObject()->layer())); std::printf("selfhit=%d %s\n", b, b? hit.gameObject()->name().c_str():""); }
    BattleSounds::SetSink(nullptr);
}
}
