// The particle manager: named effects (and their pool), floating damage, heal and earning
// numbers; and the battle sandbox scene, booted from its document, fighting and paying.

#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "presentation/ParticleManager.h"

namespace km::test {
namespace {

class ParticleManagerTest : public BattleTest {
protected:
    // pm() dereferences the singleton, so the battlefield is instantiated here, before any test
    // body asks for the manager.
    void SetUp() override {
        BattleTest::SetUp();
        ContentLibrary::Get().Instantiate(scene(), "battle/battlefield", {}, {}, nullptr);
    }
    ParticleManager& pm() { return *ParticleManager::Instance(); }
};

TEST_F(ParticleManagerTest, FloatingNumbersAreFormattedAndCriticalHitsAreMagenta) {
    DamageSource plain(nullptr, nullptr, 1234, DamageSource::Type::PHYSICAL, false);
    DamageSource crit(nullptr, nullptr, 1234, DamageSource::Type::PHYSICAL, true);
    // 1234 is shown in thousands with two decimals, 1.23K, and a damage number carries its own
    // minus sign.
    GameObject* a = pm().SpawnDamage({1, 2, 3}, plain);
    GameObject* b = pm().SpawnDamage({1, 2, 3}, crit);
    // The fraction is dropped: 12.5 reads 12, not 13.
    GameObject* c = pm().SpawnHeal({0, 0, 0}, 12.5);
    GameObject* d = pm().SpawnEarning({0, 0, 0}, 2500000);
    EXPECT_EQ(a->GetComponent<TextParticle>()->Text(), "-1.23K HP");
    EXPECT_EQ(b->GetComponent<TextParticle>()->Text(), "<color=#FF00FF>-1.23K HP");
    EXPECT_EQ(c->GetComponent<TextParticle>()->Text(), "+12 HP");
    EXPECT_EQ(d->GetComponent<TextParticle>()->Text(), "<sprite=0> 2.5M");
    // The asked x and y are kept, while z goes from 3 to -9.
    EXPECT_EQ(a->transform().position(), (Vector3{1, 2, -9})) << "numbers sit in front of the field";
    // The weak reference is taken while the number is alive, since the raw pointer may not be used
    // once the object is gone.
    Ref<GameObject> ref(a);
    RunSeconds(0.5);
    EXPECT_GT(a->transform().position().y, 2.3f) << "they rise";
    // Together with the half second above this makes 1.1 seconds, just past the life of a number.
    RunSeconds(0.6);
    EXPECT_FALSE(ref.Get()) << "and are gone after a second";
}

TEST_F(ParticleManagerTest, SpentEffectsAreParkedAndReused) {
    // An unknown name yields null instead of an object.
    EXPECT_EQ(pm().SpawnEffect("NoSuchEffect", {}), nullptr);
    GameObject* first = pm().SpawnEffect("DefaultDeath", {1, 0, 0});
    ASSERT_NE(first, nullptr);
    RunSeconds(0.5);
    GameObject* second = pm().SpawnEffect("DefaultDeath", {2, 0, 0});
    EXPECT_NE(second, first) << "the first is still in use";
    // The first effect is now 1.1 seconds old and spent, the second only 0.6, so exactly one is
    // parked.
    RunSeconds(0.6);
    EXPECT_EQ(pm().PooledCount("DefaultDeath"), 1u);
    EXPECT_FALSE(first->activeSelf());
    // The scale is changed on the parked object, so the check below shows that reuse resets it.
    first->transform().SetLocalScale({1.5f, 1.5f, 1.5f});  // it sat on a boss
    GameObject* third = pm().SpawnEffect("DefaultDeath", {3, 0, 0});
    EXPECT_EQ(third, first) << "the parked one comes back";
    EXPECT_EQ(third->transform().localScale(), (Vector3{1, 1, 1})) << "at its own size";
    EXPECT_TRUE(third->activeSelf());
    EXPECT_EQ(third->transform().position(), (Vector3{3, 0, 0}));
}

class BattleSceneTest : public BattleTest {
protected:
    void SetUp() override {
        // The globals are cleared before the game is built, so that the scene does not boot on
        // what an earlier test left behind. BattleTest::SetUp is not called, as its services would
        // double those of the scene.
        ResetGameGlobals();
        // The scene document brings its own services, game state and location.
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        // ASSERT_TRUE needs a function returning void, which this lambda is; a failure leaves the
        // lambda, not SetUp.
        o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/battle")); };
        game = std::make_unique<HeadlessGame>(o);
    }
};

TEST_F(BattleSceneTest, TheSandboxFightsTheContentsWavesAndPays) {
    RunSeconds(60);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_GE(gm->Gold(), 60) << "at least the first wave was won";
    EXPECT_GE(enemies()->WaveNumber(), 2);
    // One hero every two seconds makes about 30 in the minute, so more than 10 leaves ample slack.
    EXPECT_GT(gm->SolidersEverSpawned(), 10) << "a hero every two seconds";
}

}  // namespace
}  // namespace km::test
