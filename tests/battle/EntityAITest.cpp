// Targeting and movement AI: walking onto the strip, the lane-weighted choice of target, the
// spreading of melee attackers, the field bounds, the ranged retreat and the taunt at the
// border line.

#include <gtest/gtest.h>

#include <cmath>

#include "BattleFixture.h"
#include "battle/BasicEntityAI.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/Hero.h"
#include "battle/RangedEntityAI.h"
#include "battle/Weapon.h"
#include "engine/Time.h"

namespace km::test {
namespace {

// Runs hero AI frame by frame against hand-placed opponents and reads back which target it picked
// and where it sends the body. Each test enlists enemies with Opponent, spawns a knight
// (BasicEntityAI) or an archer (RangedEntityAI) and calls Step so the AI can decide. The results
// are then read from target, agentTarget and WalkReverse. SetUp connects the location before the
// test places anything.
class EntityAITest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        location()->Connect();
    }
    // Enlists the enemy by hand, flag and unit list together, because no wave brings it in.
    Enemy* Opponent(Vector3 pos) {
        Enemy* e = MakeBare<Enemy>(pos, "Enemy");
        e->IsEnlisted = true;
        enemies()->units.emplace_back(e);
        return e;
    }
    // The cast is unchecked, so AI must be the class the hero's template really carries. A null
    // result means the hero has no target.
    template <class AI>
    Entity* TargetOf(Hero* h) {
        return static_cast<AI*>(h->ai.Get())->target.Get();
    }
};

TEST_F(EntityAITest, HeroWalksOntoTheStripBeforeLookingForTargets) {
    Opponent({0, 0, 0});
    Hero* h = Spawn<Hero>("battle/heroes/knight", {-20, 0, 0});
    float lastX = -20;
    // The limit of 1200 frames ends the loop if no target is ever found; the assertion after it
    // then fails instead of the test hanging.
    for (int frame = 0; frame < 60 * 20 && !TargetOf<BasicEntityAI>(h); ++frame) {
        lastX = h->body->position.x;
        Step();
    }
    ASSERT_NE(TargetOf<BasicEntityAI>(h), nullptr);
    // The decision that found the target ran with the body as it stood after the previous
    // frame: within 0.1 of the strip's end, never earlier.
    EXPECT_NEAR(lastX, -5.5f, 0.1f);
}

TEST_F(EntityAITest, MeleePrefersItsOwnLane) {
    Enemy* sameLane = Opponent({4, 0, 0});
    // With z = 2 the distance is sqrt(12 + 4) = 4, the same as for sameLane, so only the lane
    // weight can decide: 40 against 48.
    Enemy* deeper = Opponent({std::sqrt(12.0f), 0, 2});  // also 4 units away
    (void)deeper;
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step(2);
    EXPECT_EQ(TargetOf<BasicEntityAI>(h), sameLane) << "10·d beats 12·d";
}

TEST_F(EntityAITest, ThreeMeleeAttackersAreEnough) {
    Enemy* busy = Opponent({1.5f, 0, 0});
    Enemy* other = Opponent({5, 0, 0});
    Hero* attackers[3];
    for (int i = 0; i < 3; ++i) {
        attackers[i] = MakeBare<Hero>({1, 0, static_cast<float>(i)}, "Hero");
        // Fills the nearer enemy's attacker list directly, so the fourth hero has to pass it over
        // for the one at x = 5.
        busy->GetTargeted(attackers[i]);
    }
    Hero* fourth = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step(2);
    EXPECT_EQ(TargetOf<BasicEntityAI>(fourth), other);
    // busy is still alive here, so a null target shows that a full enemy is refused even when it
    // is the only one left.
    scene().DestroyImmediate(other->gameObject());
    Step(2);
    EXPECT_EQ(TargetOf<BasicEntityAI>(fourth), nullptr) << "none left: it taunts at its border line";
    EXPECT_NEAR(fourth->body->agentTarget.x, fourth->body->OwnBorderline(), 1e-4f);
}

TEST_F(EntityAITest, BusyTargetStaysTheTargetOfItsAttackers) {
    Enemy* busy = Opponent({0.9f, 0, 0});
    Opponent({5, 0, 0});
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step(2);
    ASSERT_EQ(TargetOf<BasicEntityAI>(h), busy);
    // With the knight's own entry these two make three, the number at which a newcomer would be
    // turned away.
    busy->GetTargeted(MakeBare<Hero>({1, 0, 1}, "Hero"));
    busy->GetTargeted(MakeBare<Hero>({1, 0, 2}, "Hero"));
    Step(2);
    EXPECT_GE(busy->AttackedCount(), 3);
    EXPECT_EQ(TargetOf<BasicEntityAI>(h), busy);
}

struct BoundCase {
    const char* name;
    float x;
    bool targeted;
};
class EntityAIFieldBounds : public EntityAITest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(EntityAIFieldBounds, OnlyOpponentsOnTheFieldAreTargeted) {
    Enemy* e = Opponent({GetParam().x, 0, 0});
    e->body->SetSpeed(0);
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step(2);
    EXPECT_EQ(TargetOf<BasicEntityAI>(h) == e, GetParam().targeted) << "opponent at x = " << GetParam().x;
}

// The hero stands at 0, so 6.2 and -6.2 are equally far away and test both ends of the field.
INSTANTIATE_TEST_SUITE_P(Bounds, EntityAIFieldBounds,
                         ::testing::Values(BoundCase{"inside", 5.9f, true}, BoundCase{"outside", 6.2f, false},
                                           BoundCase{"farLeftOutside", -6.2f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntityAITest, RangedBacksAwayOnlyWhileReadyAndAwayFromTheEdge) {
    Enemy* e = Opponent({1.5f, 0, 0});
    Hero* archer = Spawn<Hero>("battle/heroes/archer", {0, 0, 0});
    Step(2);
    ASSERT_EQ(TargetOf<RangedEntityAI>(archer), e);
    EXPECT_TRUE(archer->body->WalkReverse) << "ready and near the middle: it backs away";
    EXPECT_LT(archer->body->agentTarget.x, 0.0f);

    archer->weapon->nextAttackTime = Time::time() + 100;  // cooling down
    Step();
    EXPECT_FALSE(archer->body->WalkReverse) << "not ready: it fights from where it stands";

    archer->weapon->nextAttackTime = 0;
    // Both move together so the gap stays short, 1.4 against 1.5 before. What changes is the
    // place, now 0.9 from the -5.5 where heroes enter the strip.
    archer->body->Blink({-4.6f, 0, 0});
    e->body->Blink({-3.2f, 0, 0});
    Step();
    EXPECT_FALSE(archer->body->WalkReverse) << "near the edge of the strip it stays";
}

TEST_F(EntityAITest, RangedKeepsItsTargetUntilTheBodyIsGone) {
    Enemy* e = Opponent({4, 0, 0});
    Hero* archer = Spawn<Hero>("battle/heroes/archer", {0, 0, 0});
    Hero* knight = Spawn<Hero>("battle/heroes/knight", {0, 0, 1});
    Step(2);
    ASSERT_EQ(TargetOf<RangedEntityAI>(archer), e);
    DamageSource kill(nullptr, e, 1e9, DamageSource::Type::PHYSICAL, false);
    e->RecieveDamage(kill);
    // Two frames are far less than the two seconds a dead body remains, so there is still
    // something for the archer to hold on to.
    Step(2);
    EXPECT_EQ(TargetOf<BasicEntityAI>(knight), nullptr) << "melee drops the dead at once";
    EXPECT_NEAR(knight->body->agentTarget.x, knight->body->OwnBorderline(), 1e-4f);
    EXPECT_EQ(TargetOf<RangedEntityAI>(archer), e) << "ranged keeps aiming at the body";
    RunSeconds(2.1);
    EXPECT_EQ(TargetOf<RangedEntityAI>(archer), nullptr);
}

}  // namespace
}  // namespace km::test
