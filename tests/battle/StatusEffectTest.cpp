// Status effects: ordering, the hook dispatch walks, the catalogue (burning, frozen, shield,
// speed, go-to, stand-still, abduction), replacement by class, sharing and copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "BattleFixture.h"
#include "battle/AbductEffect.h"
#include "battle/BurningEffect.h"
#include "battle/Enemy.h"
#include "battle/EntityBody.h"
#include "battle/FrozenEffect.h"
#include "battle/GoToEffect.h"
#include "battle/Hero.h"
#include "battle/InvulnerableEffect.h"
#include "battle/MovementSpeedEffect.h"
#include "battle/StandStillEffect.h"
#include "core/Wrappers.h"
#include "engine/animation/Animator.h"
#include "engine/render/SpriteRenderer.h"

namespace km::test {
namespace {

// Puts status effects on live entities and checks what they do to the host: its agent speed,
// health, child objects, animator and the set of effects it holds. SetUp lays out the battlefield
// before connecting the location, and each test then places its own hosts. AddEffectImmediate
// takes hold inside the call, so its result can be read on the next line. Tests that use AddEffect
// or RemoveEffect let at least one frame pass before they look. Hooks answer true to end the walk
// over the effects and false to let the next one be asked.
class StatusEffectTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        ContentLibrary::Get().Instantiate(scene(), "battle/battlefield", {}, {}, nullptr);
        location()->Connect();
    }
    // Gives a walk order and reads the speed that order put on the body, so speed hooks show in
    // the result without a frame passing. The call has side effects: it runs every hook the walk
    // reaches and leaves the host with a target five units away along x.
    float WalkSpeed(Entity* e) {
        e->GoTowards(e->BodyPosition() + Vector3{5, 0, 0});
        return static_cast<float>(e->body->agentSpeed);
    }
    // Children already marked for destruction are skipped, as they can still be in the list.
    // Otherwise a replaced effect's old attachment could be counted together with the new one.
    size_t Attachments(Entity* e, const char* name) {
        size_t n = 0;
        for (auto* ch : e->gameObject()->children())
            if (ch->name() == name && !ch->IsDestroying()) ++n;
        return n;
    }
};

TEST_F(StatusEffectTest, HigherPriorityRunsFirstAndEqualPrioritiesKeepCreationOrder) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0});
    std::vector<int> walk;
    auto make = [&](float pri, int tag, bool stop) {
        auto x = std::make_shared<StatusEffect>(pri, -1);
        x->SetSpeedHook(StatusEffect::EffectHook::ModifySpeed, [&walk, tag, stop](FloatWrapper&) {
            walk.push_back(tag);
            return stop;
        });
        return x;
    };
    // highA is created before highB but added after it, so finding tag 2 ahead of tag 3 proves
    // that ties go by creation and not by the order of adding.
    auto low = make(1, 1, false), highA = make(50, 2, false), highB = make(50, 3, false), top = make(900, 4, false);
    auto stopper = make(10, 5, true);
    for (auto& x : {low, highB, highA, top, stopper}) e->AddEffectImmediate(x);
    e->AddEffectImmediate(highA);  // the same instance is held once
    EXPECT_EQ(e->effects.size(), 5u);
    FloatWrapper speed{1};
    e->DispatchSpeed(StatusEffect::EffectHook::ModifySpeed, speed);
    // Priorities 900, 50, 50 and 10 give tags 4, 2, 3 and 5. Tag 5 returns true, so tag 1 with
    // priority 1 is never asked.
    EXPECT_EQ(walk, (std::vector<int>{4, 2, 3, 5})) << "the walk stops at the first handler that says true";
}

TEST_F(StatusEffectTest, FiveSecondBurnTicksOnePercentEveryHalfSecondFromTheStart) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0}, "Enemy", 1000);
    e->AddEffectImmediate(std::make_shared<BurningEffect>(5));
    Step();
    EXPECT_NEAR(e->stats.CurrentHP, 990, 1e-3) << "the first tick bites at once";
    // Stops just short of the half second at which the second tick is due; the 0.05 seconds after
    // it carry the burn across.
    RunSeconds(0.49);
    EXPECT_NEAR(e->stats.CurrentHP, 990, 1e-3);
    RunSeconds(0.05);
    EXPECT_NEAR(e->stats.CurrentHP, 980, 1e-3);
    location()->SoftClose();
    RunSeconds(3);
    EXPECT_NEAR(e->stats.CurrentHP, 980, 1e-3) << "no damage while paused";
    location()->SoftOpen();
    RunSeconds(6);
    // One tick takes 1% of 1000, so the health lost divided by 10 is the number of ticks. Five
    // seconds at two ticks a second make 10, and an eleventh may fall on the closing edge, as the
    // first comes at time zero.
    long ticks = std::lround((1000 - e->stats.CurrentHP) / 10);
    EXPECT_TRUE(ticks == 10 || ticks == 11) << ticks << " ticks";
    EXPECT_EQ(Attachments(e, "Burn"), 0u) << "the flames go with the effect";
}

TEST_F(StatusEffectTest, AnEffectTickThatKillsLeavesTheDeathEffectToTakeHold) {
    Enemy* e = MakeBare<Enemy>({0, 0, 0}, "Enemy", 100);
    // A tick that deals the killing blow inside the host's own effect walk, as a burn does.
    auto lethal = std::make_shared<StatusEffect>(1.0f, -1.0f);
    lethal->onTick = [](Entity& host) {
        // The effect has no time limit and goes on ticking after the kill, so a host that is
        // already down must not be hit again.
        if (host.stats.isDead || host.stats.CurrentHP <= 0) return false;
        DamageSource hit(nullptr, &host, 1000, DamageSource::Type::TRUE, false);
        host.RecieveDamage(hit);
        return false;
    };
    e->AddEffectImmediate(lethal);
    Step();
    ASSERT_LE(e->stats.CurrentHP, 0);
    Step(2);
    bool deathEffect = false;
    // The death effect is recognised by its priority of 999 with autoend off. The lethal effect
    // has priority 1 and cannot be mistaken for it.
    for (auto& fx : e->effects) deathEffect |= fx->priority == 999.0f && !fx->autoend;
    EXPECT_TRUE(deathEffect) << "the death effect queued inside the tick must not be dropped";
}

TEST_F(StatusEffectTest, BurningRunsTwiceAsFastButFrozenAndBurningStandsStill) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    h->stats.baseMovementSpeed = 2;
    h->SetLevel(0, 0);
    float normal = WalkSpeed(h);
    h->AddEffectImmediate(std::make_shared<BurningEffect>(5));
    EXPECT_FLOAT_EQ(WalkSpeed(h), 2 * normal);
    EXPECT_EQ(Attachments(h, "Burn"), 1u);
    h->AddEffectImmediate(std::make_shared<FrozenEffect>(5));
    // The tiny speed is compared exactly for a reason: had burning doubled it afterwards, the
    // result would be 0.000002.
    EXPECT_FLOAT_EQ(WalkSpeed(h), 0.000001f) << "frozen overwrites the speed before burning is asked";
    Vector3 before = h->BodyPosition();
    // True means that a hook has taken over the host's logic for this frame. The target must then
    // be the host's own position, where a panic run would have set one to the side.
    EXPECT_TRUE(h->DispatchLogic());
    EXPECT_EQ(h->body->agentTarget, before) << "frozen holds the logic: stand still, no panic run";
}

TEST_F(StatusEffectTest, APanicRunTurnsBackShortOfTheWorkshopColumn) {
    struct Case {
        const char* name;
        float startX;
        bool right;
    };
    for (Case c : {Case{"a hero running left", -6, false}, Case{"an enemy running right", 6, true}}) {
        SCOPED_TRACE(c.name);
        Hero* h = MakeBare<Hero>({c.startX, 0, 0}, "Default", 1e6);
        h->stats.baseMovementSpeed = 3;
        auto burn = std::make_shared<BurningEffect>(5);
        h->AddEffectImmediate(burn);
        float farthest = 0;
        // The run's turns are random; held on its way out, it is the longest run the dice allow.
        for (int frame = 0; frame < 300; ++frame) {
            // Set again before each frame, so a random turn made in one frame is undone before the
            // next and the host keeps pressing outwards.
            burn->right = c.right;
            Step();
            farthest = std::max(farthest, std::fabs(h->BodyPosition().x));
        }
        // Both cases start 6 units from the centre. Without this lower bound a host that never
        // moved would pass the edge check below.
        EXPECT_GT(farthest, 8) << "it ran towards the edge";
        EXPECT_LE(farthest, Entity::kArmoryEdge) << "but never into the workshop column";
        EXPECT_FALSE(h->InArmory());
        scene().Destroy(h->gameObject());
    }
}

TEST_F(StatusEffectTest, SpeedEffectsMultiply) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    float normal = WalkSpeed(h);
    auto slow = std::make_shared<MovementSpeedEffect>(0.5f);
    h->AddEffectImmediate(slow);
    h->AddEffectImmediate(std::make_shared<MovementSpeedEffect>(2.0f));
    // 0.5 * 2 = 1, so the two effects cancel out. If the last one simply won, the speed would be
    // doubled.
    EXPECT_FLOAT_EQ(WalkSpeed(h), normal);
    slow->x = 0.25f;  // tuned while attached
    // Now 0.25 * 2 = 0.5. The effect is asked afresh on each walk order, so a change made after
    // attaching counts from the next order on.
    EXPECT_FLOAT_EQ(WalkSpeed(h), normal * 0.5f);
}

TEST_F(StatusEffectTest, SecondFrostReplacesTheFirstInTheSameCall) {
    Hero* h = Spawn<Hero>("battle/heroes/knight", {0, 0, 0});
    Step();
    Animator* anim = h->body->MainAnimator();
    ASSERT_NE(anim, nullptr);
    auto first = std::make_shared<FrozenEffect>(5);
    // The second argument picks the effects that the new one replaces, here those of the same
    // class. None is attached yet, so this first call only adds.
    h->AddEffectImmediate(first, Entity::SameClass<FrozenEffect>());
    EXPECT_EQ(anim->speed(), 0);
    RunSeconds(3);
    auto second = std::make_shared<FrozenEffect>(5);
    h->AddEffectImmediate(second, Entity::SameClass<FrozenEffect>());
    EXPECT_FALSE(h->HasEffect(first.get()));
    EXPECT_TRUE(h->HasEffect(second.get()));
    EXPECT_EQ(anim->speed(), 0) << "unfrozen by the old, frozen again by the new";
    EXPECT_EQ(Attachments(h, "Freeze"), 1u) << "old ice gone, new ice there";
    // The second freeze began at 3 seconds, so this reaches 7.5, well past the 5 at which the
    // first would have ended. One more second takes the second freeze to 5.5 seconds of its own,
    // and it must be gone.
    RunSeconds(4.5);
    EXPECT_TRUE(h->HasEffect(second.get())) << "the new freeze runs its full five seconds";
    RunSeconds(1);
    EXPECT_FALSE(h->HasEffect(second.get()));
    EXPECT_EQ(anim->speed(), 1);
}

TEST_F(StatusEffectTest, GoToWithinReachCallsBackInItsFirstFrameAndLeaves) {
    Hero* h = MakeBare<Hero>({1, 0, 0});
    int reached = 0;
    // The goal is 0.05 away and the reach is 0.5, so the host has arrived before it takes a step.
    auto go = std::make_shared<GoToEffect>(Vector3{1.05f, 0, 0}, [&](Entity&) { ++reached; }, 0.5f);
    h->AddEffect(go);
    Step();
    EXPECT_EQ(reached, 1);
    // The effect is still held in the frame of its callback and leaves in the next one. The count
    // staying at 1 shows that the extra frame does not call back twice.
    EXPECT_TRUE(h->HasEffect(go.get()));
    Step();
    EXPECT_FALSE(h->HasEffect(go.get()));
    EXPECT_EQ(reached, 1);
}

TEST_F(StatusEffectTest, GoToWalksThereHoldingTheAI) {
    Hero* h = MakeBare<Hero>({-2, 0, 0});
    h->stats.baseMovementSpeed = 3;
    bool arrived = false;
    h->AddEffect(std::make_shared<GoToEffect>(Vector3{2, 0, 0}, [&](Entity&) { arrived = true; }, 0.2f));
    // Four units at speed 3 take about 1.3 seconds, so 3 seconds leave ample time. The tolerance
    // of 0.25 below is a little wider than the reach of 0.2, since the host may stop anywhere
    // inside it.
    RunSeconds(3);
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(h->BodyPosition().x, 2, 0.25f);
}

TEST_F(StatusEffectTest, StandStillPinsTheHost) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    // The walk order comes first, so the effect has to cancel a walk already under way and not
    // merely prevent a new one.
    h->GoTowards({5, 0, 0});
    h->AddEffect(std::make_shared<StandStillEffect>());
    RunSeconds(1);
    EXPECT_NEAR(h->BodyPosition().x, 0, 0.1f);
}

TEST_F(StatusEffectTest, CopyOfAPermanentEffectEndsAtItsFirstTickUnasked) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    int asked = 0;
    auto original = std::make_shared<StatusEffect>(7, -1);
    original->SetLogicHook([&](Entity&) { return ++asked, false; });
    auto copy = original->Copy();
    EXPECT_EQ(copy->priority, 7);
    EXPECT_TRUE(copy->HasHook(StatusEffect::EffectHook::ModifyLogic));
    h->AddEffect(copy);
    Step();
    // One frame is enough to end the copy, although the original has no time limit. Its logic hook
    // was copied, as HasHook shows, yet it was not called on the way out.
    EXPECT_FALSE(h->HasEffect(copy.get()));
    EXPECT_EQ(asked, 0);
}

TEST_F(StatusEffectTest, SharedEffectStartsOncePerHostAndActsOnAll) {
    Hero* a = MakeBare<Hero>({0, 0, 0});
    Hero* b = MakeBare<Hero>({0, 0, 2});
    int starts = 0;
    auto shared = std::make_shared<StatusEffect>(1, -1);
    shared->onStart = [&](Entity&) { return ++starts, false; };
    shared->SetSpeedHook(StatusEffect::EffectHook::ModifySpeed, [](FloatWrapper& s) {
        s.value *= 3;
        return false;
    });
    // The plain speeds are read before the effect is added; afterwards each walk order would
    // already return three times as much.
    float baseA = WalkSpeed(a), baseB = WalkSpeed(b);
    a->AddEffect(shared);
    b->AddEffect(shared);
    Step();
    EXPECT_EQ(starts, 2);
    EXPECT_FLOAT_EQ(WalkSpeed(a), 3 * baseA);
    EXPECT_FLOAT_EQ(WalkSpeed(b), 3 * baseB);
    // Removal concerns one host only: a loses the factor of 3 while b keeps it, even though both
    // hold the same instance.
    a->RemoveEffect(shared);
    Step();
    EXPECT_FLOAT_EQ(WalkSpeed(a), baseA);
    EXPECT_FLOAT_EQ(WalkSpeed(b), 3 * baseB);
    a->RemoveEffect(shared);  // not in the set any more: ignored
    Step();
}

TEST_F(StatusEffectTest, AbductedHostRisesSpinsAndDies) {
    Enemy* e = Spawn<Enemy>("battle/enemies/grunt", {2, 0, 0});
    Step();
    e->AddEffect(std::make_shared<AbductEffect>());
    Step(2);
    EXPECT_EQ(e->body->decontrol, 1);
    GameObject* shadow = e->gameObject()->transform().Find("shadow")->gameObject();
    EXPECT_FALSE(shadow->activeSelf());
    // The two waits lie on either side of the death height: after the first the host is above 3.5
    // but still alive, after the second it has passed 8.
    RunSeconds(2);
    EXPECT_GT(e->transform().position().y, 3.5f);
    EXPECT_FALSE(e->stats.isDead);
    RunSeconds(2.5);
    EXPECT_TRUE(e->stats.isDead) << "above 8 units it dies";
}

TEST_F(StatusEffectTest, ReplacingAnEffectFromInsideTheHostsOwnWalkWaitsForTheNextFrame) {
    Hero* h = MakeBare<Hero>({0, 0, 0});
    auto old = std::make_shared<MovementSpeedEffect>(0.5f);
    auto fresh = std::make_shared<MovementSpeedEffect>(3.0f);
    auto meddler = std::make_shared<StatusEffect>(5, -1);
    bool once = false;
    meddler->SetSpeedHook(StatusEffect::EffectHook::ModifySpeed, [&](FloatWrapper&) {
        // The request is made once. The second WalkSpeed below runs this hook again and must not
        // start another replacement.
        if (!once) h->AddEffectImmediate(fresh, Entity::SameClass<MovementSpeedEffect>());
        once = true;
        return false;
    });
    h->AddEffectImmediate(old);
    h->AddEffectImmediate(meddler);
    // Taken from the stats and not through WalkSpeed, which would fire the meddler's hook before
    // the walk that is to be measured.
    float base = h->stats.MovementSpeed();
    EXPECT_FLOAT_EQ(WalkSpeed(h), base * 0.5f) << "the walk in progress is not disturbed";
    EXPECT_TRUE(h->HasEffect(old.get()));
    Step();
    EXPECT_FALSE(h->HasEffect(old.get()));
    EXPECT_TRUE(h->HasEffect(fresh.get()));
    // Exactly 3 times the base, not 1.5 times: the old factor of 0.5 left when the new one came
    // in.
    EXPECT_FLOAT_EQ(WalkSpeed(h), base * 3);
}

}  // namespace
}  // namespace km::test
