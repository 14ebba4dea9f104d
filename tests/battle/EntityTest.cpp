// Entities: stats and their level formulas, the damage pipeline from hit to death, the reward
// of a kill, the per-frame effect bookkeeping and the targeting bookkeeping.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BattleFixture.h"
#include "battle/BasicEntityAI.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/HPBar.h"
#include "battle/Hero.h"
#include "battle/InvulnerableEffect.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/SpriteRenderer.h"
#include "presentation/ParticleManager.h"

namespace km::test {
namespace {

// Checks entities from level formulas through damage, death and reward to effects and attacker
// lists. Tests build a bare entity or a full knight and call it directly. Damage and healing act
// within the call, while cleanup after death and effects added with AddEffect need frames to pass.
// A paused location ignores hits and stops effect timers, so SetUp connects it first. The growth
// base is the float 1.1 widened to double: at level 100 a plain 1.1 would differ by about 2 parts
// in a million, far beyond the tolerance of 1e-9.
const double kPow = static_cast<double>(1.1f);

class EntityTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        ContentLibrary::Get().Instantiate(scene(), "battle/battlefield", {}, {}, nullptr);
        location()->Connect();
    }
    // Damage numbers spawned so far (the floating texts are real objects of the scene).
    std::vector<std::string> FloatingTexts() {
        std::vector<TextParticle*> texts;
        // Collects every TextParticle in the scene, so the label for earned gold is counted along
        // with the damage numbers.
        scene().FindComponents(texts);
        std::vector<std::string> out;
        for (auto* t : texts) out.push_back(t->Text());
        return out;
    }
};

// Health grows by a factor of about 1.1 per level. Speed gains 1 % of its base per level and stops
// at double: level 3 gives 2 × 1.03 = 2.06, levels 100 and 150 both give 4. Critical chance is
// 0.005 per level and still rising at 150.
struct LevelCase {
    const char* name;
    int level;
    double maxHP;       // base 100
    float moveSpeed;    // base 2
    float critChance;
};

class EntityLevelFormulas : public EntityTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EntityLevelFormulas, FollowTheGrowthBaseAndTheSpeedCap) {
    const LevelCase& c = GetParam();
    Entity::Stats s;
    s.baseMaxHP = 100;
    s.baseMovementSpeed = 2;
    // The same base as for movement, so the moveSpeed column serves for both checks.
    s.baseAttackSpeed = 2;
    s.baseAttackDamage = 3;
    EXPECT_NEAR(s.MaxHPAtLevel(c.level), c.maxHP, 1e-9 * c.maxHP) << "level " << c.level;
    EXPECT_FLOAT_EQ(s.MovementSpeedAtLevel(c.level), c.moveSpeed);
    EXPECT_FLOAT_EQ(s.AttackSpeedMultAtLevel(c.level), c.moveSpeed);
    EXPECT_NEAR(s.AttackDamageMultAtLevel(c.level), 3 * std::pow(kPow, c.level), 1e-9 * std::pow(kPow, c.level));
    EXPECT_FLOAT_EQ(Entity::Stats::CritChanceAtLevel(c.level), c.critChance);
}

INSTANTIATE_TEST_SUITE_P(Levels, EntityLevelFormulas,
                         ::testing::Values(LevelCase{"zero", 0, 100, 2, 0},
                                           LevelCase{"three", 3, 100 * kPow * kPow * kPow, 2.06f, 0.015f},
                                           LevelCase{"hundred", 100, 100 * std::pow(kPow, 100), 4, 0.5f},
                                           LevelCase{"capped", 150, 100 * std::pow(kPow, 150), 4, 0.75f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntityTest, FreshEntityIsAtFullHealthAndStaysSoWhenLevelled) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    e->stats.defaultLevel = 3;
    // Awake runs again by hand so that it picks up the level just set. Maximum health becomes 100
    // × 1.1³, about 133.1, and current health is filled to match.
    e->Awake();  // as if the template had said defaultLevel 3
    EXPECT_NEAR(e->stats.MaxHP(), 100 * std::pow(kPow, 3), 1e-9);
    EXPECT_DOUBLE_EQ(e->stats.CurrentHP, e->stats.MaxHP());
    // Only the sum is checked: ten levels are shared between the two, and SetLevel below leaves
    // that total alone.
    EXPECT_EQ(e->stats.CritLevel + e->stats.SpeedLevel, 10);
    e->SetLevel(5, 7);
    EXPECT_EQ(e->stats.HealthLevel(), 5);
    EXPECT_EQ(e->stats.DamageLevel, 7);
    EXPECT_NEAR(e->stats.CurrentHP, e->stats.MaxHP(), 1e-9);
    EXPECT_EQ(e->stats.CritLevel + e->stats.SpeedLevel, 10);
    // A wounded entity keeps its fraction.
    e->stats.CurrentHP = e->stats.MaxHP() / 4;
    // Maximum health goes from about 161 at level 5 to about 236 at level 9, and current health
    // from about 40 to 59, still a quarter.
    e->stats.SetHealthLevel(9);
    EXPECT_NEAR(e->stats.CurrentHP / e->stats.MaxHP(), 0.25, 1e-12);
}

TEST_F(EntityTest, ShieldedHitLeavesHealthAndStillShowsANumber) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    // AddEffectImmediate puts the shield in force before the hit that follows in the same frame;
    // AddEffect would start it only with the next Step.
    e->AddEffectImmediate(std::make_shared<InvulnerableEffect>(10));
    DamageSource hit(nullptr, e, 500, DamageSource::Type::PHYSICAL, false);
    EXPECT_EQ(e->RecieveDamage(hit), 0);
    EXPECT_DOUBLE_EQ(e->stats.CurrentHP, 100);
    EXPECT_EQ(FloatingTexts(), std::vector<std::string>{"-0 HP"});
}

TEST_F(EntityTest, KilledEnemyPaysOnceAndIsGoneTwoSecondsLater) {
    SaveHandler::SetInt("battleCoins", 10, false);  // +10 % gold per kill
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    e->xp = 40;
    e->SetReward(20);
    enemies()->units.emplace_back(e);
    int deaths = 0;
    e->onDeathAction.push_back([&](Entity&, DamageSource&) { ++deaths; });
    // This handle reads null once the object is destroyed, while the raw pointer e would dangle,
    // so the checks after removal go through obj.
    Ref<GameObject> obj(e->gameObject());
    // Health runs 100, 20, -60, -140. The second hit crosses zero and brings death, reward and
    // sound; the third still subtracts but sets off none of them again.
    for (int i = 0; i < 3; ++i) {
        DamageSource hit(nullptr, e, 80, DamageSource::Type::PHYSICAL, false);
        e->RecieveDamage(hit);
    }
    EXPECT_DOUBLE_EQ(e->stats.CurrentHP, 100 - 240.0) << "a dead entity keeps taking hits";
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(e->stats.isDead);
    EXPECT_FLOAT_EQ(GameManager::Instance()->XP(), 40);
    EXPECT_NEAR(GameManager::Instance()->Gold(), 20 * 1.1, 1e-5);
    // Only the first two hits show numbers: the killing one, then silence.
    EXPECT_EQ(FloatingTexts().size(), 2u + 1u) << "two damage numbers and the earning label";
    EXPECT_EQ(sounds.size(), 1u) << "one death sound";

    Step();  // the death effect starts
    // The dead body becomes a trigger so that it no longer blocks others, and gravity goes off
    // with it because nothing would hold a trigger up.
    EXPECT_FALSE(e->GetComponent<Rigidbody>()->useGravity());
    EXPECT_TRUE(e->GetComponent<Collider>()->isTrigger());
    EXPECT_EQ(enemies()->units.size(), 1u);
    // 1.9 s and then 0.2 s more fall on either side of the two-second removal. Until then the body
    // still counts as a member of the army.
    RunSeconds(1.9);
    EXPECT_TRUE(obj.Get());
    RunSeconds(0.2);
    EXPECT_FALSE(obj.Get());
    EXPECT_TRUE(enemies()->units.empty()) << "the army drops a destroyed member";
}

TEST_F(EntityTest, DeathHidesEverySpriteAndHoldsTheAI) {
    Hero* h = Spawn<Hero>("battle/heroes/knight", {-3, 0, 0});
    Step();
    DamageSource kill(nullptr, h, 1e9, DamageSource::Type::PHYSICAL, false);
    h->RecieveDamage(kill);
    Step();
    std::vector<SpriteRenderer*> sprites;
    h->gameObject()->GetComponentsInChildren<SpriteRenderer>(sprites, true);
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_FALSE(sprites.empty());
    for (auto* s : sprites) EXPECT_FALSE(s->enabled()) << s->gameObject()->name();
    EXPECT_TRUE(h->DispatchLogic()) << "the dead stand still";
}

TEST_F(EntityTest, NothingHappensWhileTheLocationIsPaused) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    auto timed = std::make_shared<StatusEffect>(1, 0.5f);
    e->AddEffect(timed);
    // The effect has to start before the pause, or there would be no running timer to freeze.
    Step();
    location()->SoftClose();
    DamageSource hit(nullptr, e, 50, DamageSource::Type::PHYSICAL, false);
    EXPECT_EQ(e->RecieveDamage(hit), 0);
    EXPECT_DOUBLE_EQ(e->stats.CurrentHP, 100);
    float left = timed->timeLeft;
    Step(30);
    EXPECT_FLOAT_EQ(timed->timeLeft, left) << "effects do not tick while paused";
    location()->SoftOpen();
    Step(40);
    EXPECT_FALSE(e->HasEffect(timed.get()));
}

TEST_F(EntityTest, HealNeverPassesMaximumAndShowsWhatItAdded) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    h->stats.CurrentHP = 95;
    // From 95 only 5 fits under the maximum of 100, and the text shows that 5 rather than the 10
    // asked for.
    h->Heal(10);
    EXPECT_DOUBLE_EQ(h->stats.CurrentHP, 100);
    h->Heal(10);
    EXPECT_DOUBLE_EQ(h->stats.CurrentHP, 100);
    EXPECT_EQ(FloatingTexts(), (std::vector<std::string>{"+5 HP", "+0 HP"}));
}

TEST_F(EntityTest, TimedEffectLeavesInTheFirstFrameBelowZeroAndTicksThere) {
    Boot(7, true, true, 0.0625);  // binary fractions keep the arithmetic exact
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    location()->Connect();
    // 0.125 s at 0.0625 a frame leaves 0.0625, then 0, then -0.0625. Removal needs a value below
    // zero, so it comes in the third frame. Two neighbours end together, which shows that removing
    // one does not skip the next.
    auto a = std::make_shared<StatusEffect>(1, 0.125f);
    auto b = std::make_shared<StatusEffect>(2, 0.125f);
    auto keep = std::make_shared<StatusEffect>(3, 5.0f);
    int ticksA = 0, endsA = 0, endsKeep = 0;
    a->onTick = [&](Entity&) { return ++ticksA, false; };
    a->onEnd = [&](Entity&) { return ++endsA, false; };
    keep->onEnd = [&](Entity&) { return ++endsKeep, false; };
    for (auto& x : {a, b, keep}) e->AddEffect(x);
    Step();  // started and ticked: 0.0625 left
    Step();  // exactly 0: stays
    EXPECT_TRUE(e->HasEffect(a.get()));
    EXPECT_FLOAT_EQ(a->timeLeft, 0);
    Step();  // below 0: ticks once more, then both leave together
    EXPECT_FALSE(e->HasEffect(a.get()));
    EXPECT_FALSE(e->HasEffect(b.get()));
    EXPECT_TRUE(e->HasEffect(keep.get()));
    EXPECT_EQ(ticksA, 3);
    EXPECT_EQ(endsA, 1);
    EXPECT_EQ(endsKeep, 0);
}

TEST_F(EntityTest, HeldLogicSkipsTheAI) {
    Hero* h = Spawn<Hero>("battle/heroes/knight", {-20, 0, 0});
    // A duration of -1 does not run out during the 30 held frames; the effect leaves through
    // RemoveEffect.
    auto hold = std::make_shared<StatusEffect>(5, -1);
    hold->SetLogicHook([](Entity&) { return true; });
    h->AddEffectImmediate(hold);
    Step(30);
    EXPECT_LT(h->BodyPosition().x, -19.9f) << "a held hero does not walk out";
    h->RemoveEffect(hold);
    Step(30);
    EXPECT_GT(h->BodyPosition().x, -19.8f);
}

TEST_F(EntityTest, AttackersExpireThreeSecondsAfterTheirLastStrike) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    Hero* a = MakeBare<Hero>({-1, 0, 0});
    Hero* b = MakeBare<Hero>({-1, 0, 1});
    e->GetTargeted(a);
    e->GetTargeted(b);
    // A second strike by the same attacker renews its entry instead of adding one, so the count
    // stays 2.
    e->GetTargeted(a);
    EXPECT_EQ(e->AttackedCount(), 2);
    RunSeconds(2);
    e->GetTargeted(b);
    RunSeconds(2.5);  // a's entry is 4.5 s old, b's 2.5 s
    EXPECT_EQ(e->AttackedCount(), 1);
    scene().DestroyImmediate(b->gameObject());
    RunSeconds(2);
    EXPECT_EQ(e->AttackedCount(), 0) << "gone attackers are dropped too";
}

TEST_F(EntityTest, DistancesToAGoneEntityAreInfinite) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    Hero* h = MakeBare<Hero>({3, 0, 4});
    EXPECT_FLOAT_EQ(e->Distance(h), 5);
    EXPECT_FLOAT_EQ(e->DistanceZ({9, 9, -2}), 2);
    // Infinity is greater than any finite range, so a missing entity never counts as near.
    EXPECT_EQ(e->Distance(nullptr), std::numeric_limits<float>::infinity());
}

TEST_F(EntityTest, ArmourPartsSwapWithShowArmor) {
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    ASSERT_FALSE(h->armoredOnly.empty());
    h->ShowArmor(false);
    for (auto& r : h->armoredOnly) EXPECT_FALSE(r->activeSelf());
    h->ShowArmor(true);
    for (auto& r : h->armoredOnly) EXPECT_TRUE(r->activeSelf());
}

TEST_F(EntityTest, HealthBarFollowsHealthUnmirroredAndHidesInTheArmory) {
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step();
    HPBar* bar = h->gameObject()->GetComponentInChildren<HPBar>(true);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->entity.Get(), h);
    SpriteRenderer* fill = bar->bar.Get();
    EXPECT_FLOAT_EQ(fill->size().x, 1.92f);
    EXPECT_FLOAT_EQ(fill->transform().localScale().x, 0.5f);
    h->stats.CurrentHP = h->stats.MaxHP() / 4;
    Step();
    EXPECT_FLOAT_EQ(fill->size().x, 0.48f);
    // Health can really fall below zero, as the dead keep taking hits, so the bar has to hold its
    // width at 0.
    h->stats.CurrentHP = -30;
    Step();
    EXPECT_FLOAT_EQ(fill->size().x, 0) << "no bar of negative width";
    // x = -12 lies in the armory, left of the strip; the bar is hidden there by a zero scale.
    h->body->Blink({-12, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(fill->transform().localScale().x, 0) << "hidden while in the armory";
}

}  // namespace
}  // namespace km::test
