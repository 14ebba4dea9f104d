// The standing effects the hero army hands out: berserk speeds up every hero's attacks for its
// ten seconds, newcomers included; the fire powerups set hit targets burning.

#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "battle/BurningEffect.h"
#include "battle/Enemy.h"
#include "battle/Hero.h"
#include "battle/PowerupEffects.h"

namespace km::test {
namespace {

class PowerupEffectsTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        location()->Connect();
    }
    // A bare hero belongs to no army; ToBattle enters it in the one whose heroes the powerups act
    // on.
    Hero* Enlisted(Vector3 pos) {
        Hero* h = MakeBare<Hero>(pos, "Hero");
        heroes()->ToBattle(h);
        return h;
    }
    // Looks for the effect by its dynamic type in the set the entity holds at this moment.
    static bool Burning(Entity* e) {
        for (auto& x : e->effects)
            if (dynamic_cast<BurningEffect*>(x.get())) return true;
        return false;
    }
};

TEST_F(PowerupEffectsTest, BerserkActsOnEveryHeroForTenSecondsNewcomersIncluded) {
    Hero* early = Enlisted({0, 0, 0});
    Step();
    float base = early->FinalAttackSpeed();
    ASSERT_TRUE(PowerupEffects::ActivateBerserk());
    EXPECT_FALSE(PowerupEffects::ActivateBerserk()) << "already active";
    // The refused second call must not stack: the factor stays 1.7 and does not become 1.7 * 1.7 =
    // 2.89.
    EXPECT_FLOAT_EQ(early->FinalAttackSpeed(), base * 1.7f);
    RunSeconds(5);
    Hero* late = Enlisted({0, 0, 1});
    Step();
    // This hero was never measured without berserk, so its base comes from its stats.
    EXPECT_FLOAT_EQ(late->FinalAttackSpeed(), late->stats.AttackSpeedMult() * 1.7f);
    // 5 + 5.2 seconds carry the clock past the ten that began with the activation, not with the
    // newcomer's arrival.
    RunSeconds(5.2);
    EXPECT_FLOAT_EQ(early->FinalAttackSpeed(), base);
    EXPECT_FALSE(PowerupEffects::BerserkActive());
}

TEST_F(PowerupEffectsTest, FlamingSwordsBurnWhatHeroesHitInMelee) {
    Hero* h = Enlisted({0, 0, 0});
    Enemy* e = MakeBare<Enemy>({1, 0, 0});
    Step();
    // Sends the melee hook straight to the hero's effects, so the test needs no real attack with
    // its timing and reach.
    auto swing = [&] {
        DamageSource s(h, e, 1, DamageSource::Type::PHYSICAL, false);
        h->DispatchGivenDamage(s, StatusEffect::EffectHook::OnMeleeHit, e);
    };
    swing();
    EXPECT_FALSE(Burning(e));
    ASSERT_TRUE(PowerupEffects::ActivateFlamingSwords(3));
    EXPECT_FALSE(PowerupEffects::ActivateFlamingSwords(3)) << "the handler of the first is still there";
    swing();
    EXPECT_TRUE(Burning(e));
    // 3.2 seconds outlast both the burn of two seconds and the powerup of three, so the next swing
    // meets neither.
    RunSeconds(3.2);
    EXPECT_FALSE(Burning(e)) << "two seconds of fire";
    swing();
    EXPECT_FALSE(Burning(e)) << "the powerup has run out";
    // Arrows are another powerup.
    DamageSource arrow(h, e, 1, DamageSource::Type::PHYSICAL, false);
    h->DispatchGivenDamage(arrow, StatusEffect::EffectHook::OnProjectileHit, e);
    EXPECT_FALSE(Burning(e));
}

}  // namespace
}  // namespace km::test
