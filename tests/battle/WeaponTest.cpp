// Weapons and projectiles: readiness and range, strikes deferred to the strike moment of the
// attack animation, the melee blow, area hits, on-hit effects, arrow arcs and rain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BattleFixture.h"
#include "battle/AoeMeleeWeapon.h"
#include "battle/ArrowProjectile.h"
#include "battle/BurningEffect.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/FrozenEffect.h"
#include "battle/Hero.h"
#include "battle/KnockbackEffect.h"
#include "battle/MeleeWeapon.h"
#include "battle/OnHitEffect.h"
#include "battle/Projectile.h"
#include "battle/ProjectileWeapon.h"
#include "battle/RainProjectile.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace km::test {
namespace {

// Most tests here place combatants by hand, queue blows through Use and then drive the attack
// animation with RenderAttack, so the moment a strike lands is set by the test. Health, queued
// strikes and recorded sounds are then read back.
class WeaponTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        location()->Connect();
    }
    // A bare combatant holding a melee weapon on a child object.
    template <class W = MeleeWeapon>
    W* Arm(Entity* e) {
        // The weapon gets its own child object, and e->weapon is set by hand because a bare
        // combatant is built without a template that would supply one.
        GameObject* g = scene().CreateObject("Weapon", e->gameObject());
        W* w = g->AddComponent<W>();
        e->weapon = w;
        return w;
    }
    // Holds the AI without touching the body, so a test drives the animation itself.
    static void HoldAI(Entity* e) {
        // The 50000 is far longer than the few seconds a test runs, so the hold does not lapse
        // partway through.
        auto hold = std::make_shared<StatusEffect>(50000, -1);
        hold->SetLogicHook([](Entity&) { return true; });
        e->AddEffectImmediate(hold);
    }
    // A knight with no crits whose AI stays out of the way.
    Hero* Knight(Vector3 pos) {
        Hero* k = Spawn<Hero>("battle/heroes/knight", pos);
        // A critical hit would triple the damage, so the crit level is zeroed to keep the expected
        // amounts exact, such as 12 per blow.
        k->stats.CritLevel = 0;
        HoldAI(k);
        return k;
    }
    // Matches whole names only, so "arrow" does not count "ArrowHit".
    int Count(const std::string& sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }
};

TEST_F(WeaponTest, CooldownShrinksWithAttackSpeed) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    h->stats.baseAttackSpeed = 2;
    h->stats.SpeedLevel = 0;
    Enemy* e = MakeBare<Enemy>({1, 0, 0});
    MeleeWeapon* w = Arm(h);
    w->attackCooldown = 1;
    w->attackRange = 0.5f;
    RunSeconds(0.1);
    ASSERT_TRUE(w->Use(h, e, false));
    EXPECT_FALSE(w->IsReady());
    EXPECT_FALSE(w->Use(h, e, false)) << "cooling down";
    // Cooldown 1 divided by attack speed 2 gives 0.5 s: still cooling at 0.45 s, ready again at
    // 0.55 s.
    RunSeconds(0.45);
    EXPECT_FALSE(w->IsReady());
    RunSeconds(0.1);
    EXPECT_TRUE(w->IsReady());
    // Reach is 0.5 plus two radii of 0.3, so 1.1: the enemy was inside it at distance 1 and is
    // outside it at 3.
    e->body->Blink({3, 0, 0});
    // A refused Use must not start a new cooldown, so the stored time has to be the same
    // afterwards.
    float next = w->nextAttackTime;
    EXPECT_FALSE(w->InRange(h, e, 1));
    EXPECT_FALSE(w->Use(h, e, false)) << "out of range";
    EXPECT_EQ(w->nextAttackTime, next);
}

TEST_F(WeaponTest, RangeCountsBothRadii) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    Enemy* e = MakeBare<Enemy>({1.2f, 0, 0});
    MeleeWeapon* w = Arm(h);
    w->attackRange = 0.6f;  // 0.6 + 0.3 + 0.3 = 1.2
    EXPECT_TRUE(w->InRange(h, e, 1));
    // The 0.9 factor shortens the reach below the distance of 1.2, for example 0.54 + 0.6 = 1.14
    // if it scales the weapon range alone.
    EXPECT_FALSE(w->InRange(h, e, 0.9f));
}

TEST_F(WeaponTest, StrikesQueuedWhileTheAnimationWasCutLandTogether) {
    Hero* k = Knight({0, 0, 0});
    Enemy* target = MakeBare<Enemy>({0.9f, 0, 0}, "Enemy", 1000);
    Step();
    Weapon* w = k->weapon.Get();
    ASSERT_TRUE(w->Use(k, target, true));
    // With true as the last argument a second blow is accepted straight after the first, whereas
    // with false a second call is refused during the cooldown. Both blows now wait in
    // toApplyOnAnim.
    ASSERT_TRUE(w->Use(k, target, true));
    RunSeconds(1);
    EXPECT_DOUBLE_EQ(target->stats.CurrentHP, 1000) << "no blow lands outside the attack animation";
    k->body->RenderAttack(1);
    double hp = target->stats.CurrentHP;
    // Stops on the frame in which the health changes, so that the knockback can still be found in
    // effectsToAdd below. The limit of 120 frames turns a strike that never lands into a failed
    // check, not an endless loop.
    for (int i = 0; i < 120 && target->stats.CurrentHP == hp; ++i) Step();
    EXPECT_NEAR(target->stats.CurrentHP, 1000 - 2 * 12, 1e-9) << "both queued blows in one strike moment";
    EXPECT_TRUE(w->toApplyOnAnim.empty());
    EXPECT_EQ(Count("sword"), 2);
    bool staggered = std::any_of(target->effectsToAdd.begin(), target->effectsToAdd.end(), [](auto& e) {
        return dynamic_cast<KnockbackEffect*>(e.get()) != nullptr;
    });
    EXPECT_TRUE(staggered) << "a melee blow knocks the target back";
}

TEST_F(WeaponTest, StrikeOfAVanishedWielderOrTargetDoesNothing) {
    Hero* k = Knight({0, 0, 0});
    Enemy* target = MakeBare<Enemy>({0.9f, 0, 0});
    Step();
    ASSERT_TRUE(k->weapon->Use(k, target, true));
    // The target goes after its blow was queued but before the animation starts, so the strike
    // moment finds a queued entry whose target no longer exists.
    scene().DestroyImmediate(target->gameObject());
    k->body->RenderAttack(1);
    RunSeconds(1.5);
    EXPECT_TRUE(k->weapon->toApplyOnAnim.empty()) << "the strike ran";
    EXPECT_EQ(Count("sword"), 0) << "and did nothing, not even a sound";
}

TEST_F(WeaponTest, NoCritWeaponNeverTriplesButStillMarksTheRoll) {
    Hero* k = Knight({0, 0, 0});
    // With the roll certain to succeed, canCrit is the one thing that can keep the amount at 12
    // instead of 36.
    k->stats.CritLevel = 400;  // every roll succeeds
    Enemy* target = MakeBare<Enemy>({0.9f, 0, 0}, "Enemy", 1000);
    auto* melee = static_cast<MeleeWeapon*>(k->weapon.Get());
    melee->canCrit = false;
    std::vector<std::pair<double, bool>> seen;
    auto spy = std::make_shared<StatusEffect>(5, -1);
    // The hook records the amount and the critical flag as they reach the target. It writes to a
    // local vector by reference, so it must not run after the test body has ended.
    spy->SetDamageHook(StatusEffect::EffectHook::ModifyDamage, [&](DamageSource& s) {
        seen.emplace_back(s.amount, s.isCritical);
        return false;
    });
    target->AddEffectImmediate(spy);
    Step();
    melee->Use(k, target, true);
    k->body->RenderAttack(1);
    RunSeconds(1.5);
    // Stops the test unless exactly one blow was seen, since the next lines read seen[0].
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].first, 12);
    EXPECT_TRUE(seen[0].second);
}

TEST_F(WeaponTest, AreaBlowHitsEnemiesAroundTheTargetButNotAllies) {
    Hero* mage = Spawn<Hero>("battle/heroes/mage", {0, 0, 0});
    HoldAI(mage);
    auto* staff = dynamic_cast<AoeMeleeWeapon*>(mage->weapon.Get());
    ASSERT_NE(staff, nullptr);
    Enemy* target = MakeBare<Enemy>({2, 0, 0}, "Enemy", 1000);
    // This enemy stands about 1.12 from the target (0.5 along x, 1 along z) and the far one stands
    // 4 away, so the blow's radius has to lie between the two.
    Enemy* near = MakeBare<Enemy>({2.5f, 0, 1}, "Enemy", 1000);
    Enemy* far = MakeBare<Enemy>({6, 0, 0}, "Enemy", 1000);
    // At 0.8 from the target the ally is closer than the near enemy, so it can be spared only for
    // its side, not for its distance.
    Hero* ally = MakeBare<Hero>({2, 0, -0.8f}, "Hero", 1000);
    Step();
    DamageSource blow(mage, target, 50, DamageSource::Type::PHYSICAL, false);
    // Calling ApplyDamage directly skips the queue and the animation. The target is also in the
    // middle of the area, so 950 shows that it takes the 50 once, not once as target and again as
    // neighbour.
    staff->ApplyDamage(target, blow);
    EXPECT_DOUBLE_EQ(target->stats.CurrentHP, 950);
    EXPECT_DOUBLE_EQ(near->stats.CurrentHP, 950);
    EXPECT_DOUBLE_EQ(far->stats.CurrentHP, 1000);
    EXPECT_DOUBLE_EQ(ally->stats.CurrentHP, 1000);
}

TEST_F(WeaponTest, OnHitEffectsReplaceTheirOwnClass) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    GameObject* g = scene().CreateObject("W");
    auto* burn = g->AddComponent<OnHitEffect>();
    burn->type = OnHitEffect::EffectType::Burn;
    burn->chance = 1;
    burn->duration = 3;
    // With chance 1 both rolls succeed, so a single burn afterwards means that the second replaced
    // the first. The effects list is read without a Step in between, so OnHit has to add its
    // effect at once.
    burn->OnHit(e);
    burn->OnHit(e);
    int burning = 0;
    for (auto& x : e->effects) burning += dynamic_cast<BurningEffect*>(x.get()) != nullptr;
    EXPECT_EQ(burning, 1);
    burn->type = static_cast<OnHitEffect::EffectType>(7);  // neither burn nor freeze
    size_t before = e->effects.size();
    burn->OnHit(e);
    EXPECT_EQ(e->effects.size(), before);
    burn->type = OnHitEffect::EffectType::Freeze;
    // The type is valid again, which leaves the failed roll as the only reason for nothing being
    // added.
    burn->chance = 0;
    burn->OnHit(e);
    EXPECT_EQ(e->effects.size(), before) << "a failed roll applies nothing";
}

TEST_F(WeaponTest, DamagePerSecondFollowsTheStrikeMoment) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    MeleeWeapon* w = Arm(h);
    w->damage = 25;
    w->damageOffset = 0.5f;
    // The figures fit damage divided by twice the strike offset: 25 / (2 * 0.5) = 25 here, and 10
    // / (2 * 0.5) = 10 for the bow below.
    EXPECT_DOUBLE_EQ(w->DPS(), 25);
    EXPECT_DOUBLE_EQ(w->Damage(), 25);
    Hero* archer = Spawn<Hero>("battle/heroes/archer", {0, 0, 0});
    auto* bow = dynamic_cast<ProjectileWeapon*>(archer->weapon.Get());
    ASSERT_NE(bow, nullptr);
    EXPECT_DOUBLE_EQ(bow->Damage(), 10) << "read from the arrow template";
    EXPECT_DOUBLE_EQ(bow->DPS(), 10 / (2 * 0.5));
    EXPECT_NEAR(archer->DPSAtLevel(0), archer->stats.AttackSpeedMultAtLevel(0) * bow->DPS(), 1e-9);
}

TEST_F(WeaponTest, ArrowAtFortyFiveDegreesPeaksAboutTwoUnitsUpHalfway) {
    Enemy* target = MakeBare<Enemy>({10, 0, 0}, "Enemy", 1000);
    Step();
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/arrow", {0, 0.7f, 0},
                                                      Quaternion::Euler(0, 0, 45), nullptr);
    auto* arrow = g->GetComponent<ArrowProjectile>();
    arrow->Init(nullptr, target);
    // The Ref reads as null once the arrow is destroyed, which is how the loop learns that the
    // flight is over. The raw pointer g gives no such sign.
    Ref<GameObject> ref(g);
    float peak = 0, xAtPeak = 0;
    while (ref.Get()) {
        Step();
        // Step may have destroyed the arrow, so the Ref is asked again before g is used.
        if (!ref.Get()) break;
        // Height is measured from the launch point at 0.7, not from the ground.
        float y = g->transform().position().y - 0.7f;
        if (y > peak) {
            peak = y;
            xAtPeak = g->transform().position().x;
        }
    }
    EXPECT_NEAR(peak, 2.07f, 0.03f);
    // Halfway between launch at x = 0 and target at x = 10 is 5. The tolerance allows for the
    // position being sampled once per frame.
    EXPECT_NEAR(xAtPeak, 5, 0.3f);
    EXPECT_LT(target->stats.CurrentHP, 1000) << "it came down on its target";
}

TEST_F(WeaponTest, ArrowHitsOnlyItsTargetAndMissesOnceTheTargetIsGone) {
    // Stands on the straight line from launch to target, so the arrow has to pass it without harm.
    Enemy* inTheWay = MakeBare<Enemy>({3, 0, 0}, "Enemy", 1000);
    Enemy* target = MakeBare<Enemy>({6, 0, 0}, "Enemy", 1000);
    Step();
    // Returns a Ref instead of a raw pointer, so the caller can ask later whether the arrow still
    // exists.
    auto shoot = [&](Entity* at) {
        GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/arrow", {0, 0.7f, 0},
                                                          Quaternion::Euler(0, 0, 5), nullptr);
        g->GetComponent<Projectile>()->Init(nullptr, at);
        return Ref<GameObject>(g);
    };
    Ref<GameObject> a = shoot(target);
    RunSeconds(2);
    EXPECT_FALSE(a.Get());
    EXPECT_DOUBLE_EQ(inTheWay->stats.CurrentHP, 1000);
    EXPECT_LT(target->stats.CurrentHP, 1000);
    EXPECT_EQ(Count("ArrowHit"), 1);

    Ref<GameObject> b = shoot(target);
    // Five frames put the arrow in the air while its target still exists, so it has a last point
    // to fly to.
    Step(5);
    scene().DestroyImmediate(target->gameObject());
    RunSeconds(2);
    EXPECT_FALSE(b.Get()) << "it flew to the last point and ended there";
    EXPECT_EQ(Count("ArrowHit"), 1) << "a miss makes no hit sound";
    EXPECT_EQ(Projectile::LiveCount(), 0u);
}

TEST_F(WeaponTest, ArcherLaunchesArrowsAtTheStrikeMoment) {
    Enemy* e = MakeBare<Enemy>({4, 0, 0}, "Enemy", 10000);
    e->IsEnlisted = true;
    // A bare enemy is listed among its side's units by hand so that the archer can find it. The
    // archer's AI is not held here: it picks the target and shoots by itself.
    enemies()->units.emplace_back(e);
    Hero* archer = Spawn<Hero>("battle/heroes/archer", {-1, 0, 0});
    RunSeconds(4);
    EXPECT_GE(Count("arrow"), 2) << "the bow was drawn";
    EXPECT_GE(Count("ArrowHit"), 1) << "and its arrows reached the target";
    EXPECT_LT(e->stats.CurrentHP, 10000);
    (void)archer;
}

TEST_F(WeaponTest, FrostRainOnAFrozenBossBitesLittleAndRestartsTheFreeze) {
    Enemy* boss = Spawn<Enemy>("battle/enemies/warlord", {2, 0, 0});
    ASSERT_TRUE(boss->isBossy);
    HoldAI(boss);
    // The test keeps its own pointer to this effect, so the memory cannot be reused for the new
    // freeze and the HasEffect check by address below stays reliable.
    auto oldFreeze = std::make_shared<FrozenEffect>(5);
    boss->AddEffectImmediate(oldFreeze);
    Step();
    // Lets the old freeze run down to about 3 s, so that a restarted one can be told apart by its
    // time left.
    RunSeconds(2);
    double max = boss->stats.MaxHP();
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/rain_frost", {2, 8, 0}, {}, nullptr);
    auto* rain = g->GetComponent<RainProjectile>();
    ASSERT_EQ(rain->type, RainProjectile::Type::Frost);
    rain->Init(nullptr, boss);
    RunSeconds(1.5);
    double lost = max - boss->stats.CurrentHP;
    // The usual share of 2 to 10 % is cut to a twentieth: for a maximum of 1000 the loss lies
    // between 1 and 5, where the unfrozen bare enemy in WeaponRainKinds loses 20 to 100.
    EXPECT_GE(lost, max * 0.02 * 0.05 - 1e-9);
    EXPECT_LE(lost, max * 0.10 * 0.05 + 1e-9);
    EXPECT_FALSE(boss->HasEffect(oldFreeze.get()));
    FrozenEffect* fresh = nullptr;
    for (auto& x : boss->effects)
        if (auto* f = dynamic_cast<FrozenEffect*>(x.get())) fresh = f;
    ASSERT_NE(fresh, nullptr);
    // Even a hit right at the start of the 1.5 s run leaves 5 - 1.5 = 3.5 s, while the old freeze
    // would have about 1.5 s left.
    EXPECT_GT(fresh->timeLeft, 3.4f) << "a full five seconds from the hit";
}

TEST_F(WeaponTest, FlatArrowFliesStraightAndLands) {
    Enemy* target = MakeBare<Enemy>({4, 0, 0}, "Enemy", 1000);
    Step();
    // The empty rotation launches the arrow level. This is the edge case of the arc calculation,
    // so the height is checked in each frame for NaN and infinity.
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/arrow", {0, 0.7f, 0}, {}, nullptr);
    g->GetComponent<Projectile>()->Init(nullptr, target);
    Ref<GameObject> ref(g);
    for (int i = 0; i < 120 && ref.Get(); ++i) {
        Step();
        if (GameObject* a = ref.Get()) {
            ASSERT_TRUE(std::isfinite(a->transform().position().y)) << "frame " << i;
        }
    }
    EXPECT_FALSE(ref.Get());
    EXPECT_LT(target->stats.CurrentHP, 1000);
}

TEST_F(WeaponTest, ArrowOfAFallenArcherStillHitsWithItsLaunchStrength) {
    Hero* archer = MakeBare<Hero>({0, 0, 0}, "Hero");
    archer->SetLevel(0, 8);
    archer->stats.CritLevel = 0;
    Enemy* target = MakeBare<Enemy>({5, 0, 0}, "Enemy", 1000);
    Step();
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/arrow", {0, 0.7f, 0},
                                                      Quaternion::Euler(0, 0, 20), nullptr);
    g->GetComponent<Projectile>()->Init(archer, target);
    // Must be worked out before the archer is destroyed, because it reads the archer's stats. The
    // 10 is the arrow template's own damage.
    double expected = 10 * archer->stats.AttackDamageMult();
    scene().DestroyImmediate(archer->gameObject());
    RunSeconds(2);
    EXPECT_NEAR(1000 - target->stats.CurrentHP, expected, 1e-6);
}

TEST_F(WeaponTest, RainWhoseTargetIsGoneEndsAtTheLastKnownPoint) {
    Enemy* target = MakeBare<Enemy>({2, 0, 0}, "Enemy", 1000);
    Step();
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/projectiles/rain_normal", {2, 9, 0}, {}, nullptr);
    g->GetComponent<Projectile>()->Init(nullptr, target);
    Ref<GameObject> ref(g);
    // The rain follows a living target for three frames first, so a last known point exists when
    // the target goes.
    Step(3);
    scene().DestroyImmediate(target->gameObject());
    RunSeconds(2);
    EXPECT_FALSE(ref.Get());
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RainCase {
    const char* name;
    const char* templateId;
    bool freezes, burns;
};
// WeaponTest is already a GoogleTest fixture, so only the parameter interface is added. A separate
// class is needed because TEST_F and TEST_P cannot share one fixture.
class WeaponRainKinds : public WeaponTest, public ::testing::WithParamInterface<RainCase> {};

TEST_P(WeaponRainKinds, RainDealsAShareOfMaximumHealthAndItsKindsEffect) {
    const RainCase& c = GetParam();
    Enemy* e = MakeBare<Enemy>({1, 0, 0}, "Enemy", 1000);
    Step();
    GameObject* g = ContentLibrary::Get().Instantiate(scene(), c.templateId, {1, 9, 0}, {}, nullptr);
    g->GetComponent<Projectile>()->Init(nullptr, e);
    RunSeconds(1);
    double lost = 1000 - e->stats.CurrentHP;
    EXPECT_GE(lost, 20 - 1e-6);
    // Fire may take up to 100 from the impact and 40 from burn ticks within the second, so 140 in
    // all. The other kinds stop at 100.
    EXPECT_LE(lost, 100 + 1e-6 + (c.burns ? 40 : 0)) << "2 to 10 % (plus the burn's own ticks)";
    bool frozen = false, burning = false;
    for (auto& x : e->effects) {
        frozen |= dynamic_cast<FrozenEffect*>(x.get()) != nullptr;
        burning |= dynamic_cast<BurningEffect*>(x.get()) != nullptr;
    }
    EXPECT_EQ(frozen, c.freezes);
    EXPECT_EQ(burning, c.burns);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WeaponRainKinds,
                         ::testing::Values(RainCase{"frost", "battle/projectiles/rain_frost", true, false},
                                           RainCase{"fire", "battle/projectiles/rain_fire", false, true},
                                           RainCase{"normal", "battle/projectiles/rain_normal", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km::test
