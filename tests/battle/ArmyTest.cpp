// Armies: enlisting (placement, the standing effects of each side), best-fit queries, the
// side's health, the workshop descriptions' saved skin and the battle-speed upgrade.

#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "abilities/BoosterManager.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/Hero.h"
#include "battle/PowerupEffects.h"
#include "battle/PremiumStats.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Scene.h"

namespace km::test {
namespace {

// BattleTest boots the location without connecting it, so this is done here before any test sends
// units to the armies.
class ArmyTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        location()->Connect();
    }
};

TEST_F(ArmyTest, EnlistedHeroCarriesTheSideEffectsAndTheBoosterBonusOfEachHit) {
    Hero* h = MakeBare<Hero>({-20, 0, 0}, "Hero");
    heroes()->ToBattle(h);
    EXPECT_TRUE(h->IsEnlisted);
    ASSERT_EQ(heroes()->units.size(), 1u);
    Step();
    EXPECT_EQ(h->effects.size(), 5u) << "battle speed, booster damage, berserk, flaming arrows, flaming swords";
    EXPECT_TRUE(h->HasEffect(PremiumStats::battleSpeedEffect().get()));
    EXPECT_TRUE(h->HasEffect(PowerupEffects::BerserkCurrent().get()));
    EXPECT_TRUE(h->HasEffect(PowerupEffects::FlamingArrowsCurrent().get()));
    EXPECT_TRUE(h->HasEffect(PowerupEffects::FlamingSwordsCurrent().get()));
    Vector3 gate = heroes()->spawnpoint->transform().position();
    // The hero was made at x -20, so this shows that enlisting moved it to the gate. Across the
    // gate, in z, it may stand up to 3 away.
    EXPECT_NEAR(h->BodyPosition().x, gate.x, 1e-3f);
    EXPECT_LE(std::fabs(h->BodyPosition().z - gate.z), 3.0f);

    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    // Makes a new source of 10 for each hit, lets the hero's effects change it in place and gives
    // back the result, so no bonus carries over from one hit to the next. With the 1.5 booster it
    // is 10 * 1.5 = 15.
    auto hit = [&] {
        DamageSource s(h, e, 10, DamageSource::Type::PHYSICAL, false);
        h->DispatchGivenDamage(s, StatusEffect::EffectHook::OnMeleeHit, e);
        return s.amount;
    };
    EXPECT_DOUBLE_EQ(hit(), 10);
    BoosterManager::Instance()->activeBoosters.push_back(std::make_shared<DamageBooster>("dmg_ad", 1.5f));
    EXPECT_DOUBLE_EQ(hit(), 15) << "the bonus in force at the time of the hit";
    BoosterManager::Instance()->activeBoosters.clear();
    EXPECT_DOUBLE_EQ(hit(), 10);
}

TEST_F(ArmyTest, EnemiesGetOnlyTheBattleSpeed) {
    Enemy* e = MakeBare<Enemy>({20, 0, 0}, "Enemy");
    enemies()->ToBattle(e);
    Step();
    EXPECT_EQ(e->effects.size(), 1u);
    EXPECT_TRUE(e->HasEffect(PremiumStats::battleSpeedEffect().get()));
}

TEST_F(ArmyTest, EveryEnlistedHeroCountsAndAGoneOneIsIgnored) {
    // Compared with the count at the start, so the test does not depend on where the counter
    // begins.
    int before = GameManager::Instance()->SolidersEverSpawned();
    heroes()->ToBattle(MakeBare<Hero>({0, 0, 0}));
    heroes()->ToBattle(MakeBare<Hero>({0, 0, 1}));
    EXPECT_EQ(GameManager::Instance()->SolidersEverSpawned(), before + 2);
    Hero* gone = MakeBare<Hero>({0, 0, 2});
    // Taken while the hero still lives. DestroyImmediate then ends it within the call, and
    // ToBattle gets whatever the Ref gives for a gone object; neither the counter nor the list may
    // grow.
    Ref<Entity> ref(gone);
    scene().DestroyImmediate(gone->gameObject());
    heroes()->ToBattle(ref.Get());
    EXPECT_EQ(GameManager::Instance()->SolidersEverSpawned(), before + 2);
    EXPECT_EQ(heroes()->units.size(), 2u);
}

TEST_F(ArmyTest, BattleSpeedUpgradeAndSpeedBoosterScaleBothSides) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    // Read before enlisting, while no battle speed effect is on the hero, so they are the plain
    // values to scale from.
    float walk = h->stats.MovementSpeed(), strike = h->stats.AttackSpeedMult();
    heroes()->ToBattle(h);
    Step();
    // Gives a new order each time, because the speed is read from the body after GoTowards has set
    // it.
    auto speed = [&] {
        h->GoTowards({5, 0, 0});
        return static_cast<float>(h->body->agentSpeed);
    };
    EXPECT_FLOAT_EQ(speed(), walk);
    SaveHandler::SetInt("battleSpeed", 25, false);
    EXPECT_FLOAT_EQ(speed(), walk * 1.5f);
    EXPECT_FLOAT_EQ(h->FinalAttackSpeed(), strike * 1.5f);
    GameManager::Instance()->timescale = 2;
    // The two factors multiply: 1.5 from the upgrade times 2 from the timescale is 3.
    EXPECT_FLOAT_EQ(speed(), walk * 3);
    GameManager::Instance()->timescale = 1;
}

TEST_F(ArmyTest, SideHealthCountsNegativeHealthAsZero) {
    Enemy* a = MakeBare<Enemy>({0, 0, 0});
    // Put straight into the list instead of through ToBattle, so no standing effect plays a part
    // in the sum.
    enemies()->units.emplace_back(a);
    a->stats.CurrentHP = -50;
    EXPECT_EQ(enemies()->SumHP(), 0);
    Enemy* b = MakeBare<Enemy>({1, 0, 0});
    enemies()->units.emplace_back(b);
    // 0 for the first and 100, the default of MakeBare, for the second; adding the raw values
    // would give 50.
    EXPECT_EQ(enemies()->SumHP(), 100);
}

TEST_F(ArmyTest, BestFitQueriesKeepTheFirstOnTiesAndGiveNoneWhenNothingQualifies) {
    // The distance from x 0 gives a and b the same value 2 and c the value 5. The tie goes to a,
    // which was added first, and b wins once the filter leaves a out.
    auto value = [](const Entity& e) { return std::fabs(e.BodyPosition().x); };
    auto all = [](const Entity&) { return true; };
    EXPECT_EQ(enemies()->LowestFit(value, all), nullptr);
    Enemy* a = MakeBare<Enemy>({2, 0, 0});
    Enemy* b = MakeBare<Enemy>({-2, 0, 0});
    Enemy* c = MakeBare<Enemy>({5, 0, 0});
    for (Enemy* e : {a, b, c}) enemies()->units.emplace_back(e);
    EXPECT_EQ(enemies()->LowestFit(value, all), a);
    EXPECT_EQ(enemies()->HighestFit(value, all), c);
    EXPECT_EQ(enemies()->LowestFit(value, [&](const Entity& e) { return &e != a; }), b);
    EXPECT_EQ(enemies()->HighestFit(value, [](const Entity&) { return false; }), nullptr);
}

TEST_F(ArmyTest, WorkshopSkinChoiceLivesUnderItsNumber) {
    HeroArmy::WorkshopInfo info;
    info.id = 3;
    EXPECT_EQ(info.SkinKey(), "workshop_3_skin");
    EXPECT_EQ(info.SkinId(), -1);
    info.SetSkinId(2);
    // The fallback -9 differs from both the chosen 2 and the -1 of an unset choice, so a 2 here
    // can only come from the store.
    EXPECT_EQ(SaveHandler::GetSavedInt("workshop_3_skin", -9), 2);
    EXPECT_EQ(info.SkinId(), 2);
}

TEST_F(ArmyTest, DestroyedMembersLeaveAtTheNextUpdate) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    enemies()->ToBattle(e);
    // Destroy is not immediate, unlike DestroyImmediate, so the enemy is still listed until the
    // frames below have run.
    scene().Destroy(e->gameObject());
    Step(2);
    EXPECT_TRUE(enemies()->units.empty());
}

}  // namespace
}  // namespace km::test
