// Whole battles: heroes sent through the hero army fight the content's waves to the end, a
// game stopped mid-wave resumes, a seeded battle replays exactly, and nothing outlives the
// battle once the field is cleared.

#include <gtest/gtest.h>


#include <functional>

#include "BattleFixture.h"
#include "battle/BattleSandbox.h"
#include "battle/EntityBody.h"
#include "battle/Projectile.h"
#include "battle/StatusEffect.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "presentation/ParticleManager.h"

namespace km::test {
namespace {

class BattleScenarioTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        BootField();
    }
    // The battlefield and a sandbox sending a hero every two seconds.
    void BootField() {
        ContentLibrary::Get().Instantiate(scene(), "battle/battlefield", {}, {}, nullptr);
        GameObject* g = scene().CreateObject("Sandbox");
        scene().SuspendAwake();
        auto* s = g->AddComponent<BattleSandbox>();
        s->heroTemplates = {"battle/heroes/knight", "battle/heroes/archer", "battle/heroes/knight", "battle/heroes/mage"};
        s->interval = 2;
        s->maxHeroes = 12;
        scene().ResumeAwake();
    }
    GameManager& gm() { return *GameManager::Instance(); }
    double TotalXP() { return gm().XP() + 1000.0 * (gm().Level() - 1); }
    // Runs until the enemy army has won `waves` waves (or the time is up).
    bool RunUntilWaveNumber(int n, double maxSeconds) {
        for (int f = 0; f < static_cast<int>(maxSeconds * 60) && enemies()->WaveNumber() < n; ++f) Step();
        return enemies()->WaveNumber() >= n;
    }
    // Positions and health of every combatant, in scene order, folded into one number.
    uint64_t BattleHash() {
        std::vector<Entity*> all;
        scene().FindComponents(all);
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, size_t n) {
            auto* b = static_cast<const unsigned char*>(p);
            for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
        };
        for (Entity* e : all) {
            Vector3 p = e->BodyPosition();
            mix(&p, sizeof p);
            mix(&e->stats.CurrentHP, sizeof(double));
        }
        size_t n = all.size();
        mix(&n, sizeof n);
        return h;
    }
};

TEST_F(BattleScenarioTest, AWaveFoughtToItsEndPaysExactlyItsExperienceAndGold) {
    // Wave 1 of the content: 300 experience and 60 gold.
    ASSERT_GE(enemies()->waves.size(), 1u);
    const Wave& first = enemies()->waves[0];
    double xp = 0, gold = 0;
    for (auto& m : first.mobs) {
        xp += m.xp * m.count;
        gold += m.gold * m.count;
    }
    EXPECT_NEAR(xp, 300, 1e-3);
    EXPECT_NEAR(gold, 60, 1e-9);
    ASSERT_TRUE(RunUntilWaveNumber(2, 120)) << "the heroes win the first wave";
    EXPECT_NEAR(TotalXP(), 300, 1e-3);
    EXPECT_NEAR(gm().Gold(), 60, 1e-6);
    RunSeconds(1);
    EXPECT_NEAR(gm().Gold(), 60, 1e-6) << "nothing pays twice";
}

TEST_F(BattleScenarioTest, AGameStoppedMidWaveResumesWithItsDeadCounted) {
    const std::string key = "loc_0_waveInfo";
    std::string record;
    for (int f = 0; f < 60 * 90; ++f) {
        Step();
        record = SaveHandler::GetSavedString(key, "");
        if (!record.empty() && record != "0_6!1_2" && enemies()->WaveNumber() == 1) break;
    }
    ASSERT_NE(record, "0_6!1_2") << "some enemies of the first wave died";
    double goldBefore = gm().Gold();
    Restart();
    BootField();
    Step();
    EXPECT_EQ(SaveHandler::GetSavedString(key, ""), record) << "the record survived the restart";
    Wave* w = enemies()->CurrentWave();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(enemies()->CurrentWaveIndex(), 0) << "the wave in progress is fought again";
    EXPECT_EQ(w->ProgressRecord(), record);
    int killed = w->EntityCount() - w->EntityCountLeft();
    EXPECT_GT(killed, 0);
    EXPECT_NEAR(gm().Gold(), goldBefore, 1e-9);
    // The killed enemies' health counts as taken away: the wave starts part-way through.
    EXPECT_GT(w->Progress(), 0.0f);
}

TEST_F(BattleScenarioTest, TheSameSeedGivesTheSameBattle) {
    RunSeconds(60);
    uint64_t first = BattleHash();
    size_t entities = Entity::LiveCount();
    EXPECT_GT(entities, 0u);

    game.reset();
    ResetGameGlobals();
    TempDir other;  // the same start: a fresh save
    dataPath_ = other.path();
    Boot();
    BootField();
    RunSeconds(60);
    EXPECT_EQ(BattleHash(), first);
    EXPECT_EQ(Entity::LiveCount(), entities);
}

TEST_F(BattleScenarioTest, NothingOutlivesTheBattle) {
    size_t effectsBefore = StatusEffect::LiveCount();
    size_t timeoutsBefore = Utils::PendingTimeouts();  // the game state's own clock
    size_t objectsBefore = scene().ObjectCount();
    RunSeconds(45);
    EXPECT_GT(Entity::LiveCount(), 0u);
    location()->Close();
    for (auto* g : std::vector<GameObject*>(scene().Roots()))
        if (g->name() == "Sandbox") scene().Destroy(g);
    // Long enough for every spent effect's return to the pool (the longest is 30 s).
    RunSeconds(31);
    EXPECT_EQ(Entity::LiveCount(), 0u);
    EXPECT_EQ(Projectile::LiveCount(), 0u);
    EXPECT_EQ(TextParticle::LiveCount(), 0u);
    EXPECT_EQ(Utils::PendingTimeouts(), timeoutsBefore);
    // What remains beyond the start are the pool's parking place and the effects parked there.
    std::function<size_t(GameObject*)> subtree = [&](GameObject* g) {
        size_t n = 1;
        for (auto* c : g->children()) n += subtree(c);
        return n;
    };
    size_t parked = 0;
    if (GameObject* pool = scene().Find("Particle Pool")) parked = subtree(pool);
    const size_t cleared = 8;  // the location with its armies and spawn points, and the sandbox
    EXPECT_EQ(scene().ObjectCount(), objectsBefore - cleared + parked);
    // The side-wide shared effects are made once per run; every other effect has ended.
    EXPECT_LE(StatusEffect::LiveCount(), effectsBefore + 4);
    for (const char* attachment : {"Burn", "Freeze", "Shield"}) {
        std::vector<ParticlePrefabObj*> fx;
        scene().FindComponents(fx);
        for (auto* f : fx) {
            if (f->gameObject()->name() == attachment) {
                EXPECT_FALSE(f->gameObject()->activeInHierarchy()) << attachment << " left on the field";
            }
        }
    }
}

}  // namespace
}  // namespace km::test
