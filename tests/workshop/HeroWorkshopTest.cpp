// The production line of one workshop: its timers, tap boosts and the game's pace, full and
// locked slots, the queue at the smith, a battle hero running at the line, the army's limit
// and the fast-forward.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WorkshopWorld.h"
#include "battle/BurningEffect.h"
#include "battle/EntityBody.h"
#include "battle/Hero.h"
#include "battle/MovementSpeedEffect.h"
#include "battle/Weapon.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Image.h"
#include "workshop/ItemSlot.h"
#include "workshop/LevelableStat.h"
#include "workshop/StageTimer.h"

namespace km {
namespace {

// Tests steer the line by hand: a base cooldown of 1e6 s keeps a stage from coming round again,
// while a count written directly, such as itemCooldown or heroCooldown, puts that stage a full
// cycle away at 1 and makes it due below 0.
class HeroWorkshopTest : public test::WorkshopWorld {
protected:
    // The location opens on the first frame; the workshops run from the second.
    HeroWorkshop* Opened() {
        Step();
        HeroWorkshop* w = workshop(0);
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Returns -1 when the smith is gone or has no animator, so a check for a speed of 0 cannot
    // pass on a missing smith.
    float SmithSpeed(HeroWorkshop* w) {
        std::vector<Animator*> animators;
        if (GameObject* s = w->smith.Get()) s->GetComponentsInChildren(animators, true);
        return animators.empty() ? -1 : animators.front()->GetFloat("Speed");
    }
};

TEST_F(HeroWorkshopTest, WorkshopsStandInTheColumnInOrderUntilTheLocationCloses) {
    Opened();
    ASSERT_EQ(HeroWorkshop::Count(), 3);
    for (int i = 0; i < 3; ++i) {
        HeroWorkshop* w = workshop(i);
        EXPECT_EQ(w->ID(), i);
        EXPECT_EQ(w->order, i);
        EXPECT_EQ(w->info.unlockLevel, 5 * i);
        EXPECT_EQ(w->transform().position(), (Vector3{-20, -5.5f * static_cast<float>(i), 0}));
        EXPECT_EQ(heroes()->workshops[static_cast<size_t>(i)].Get(), w);
    }
    RunSeconds(3);
    location()->Close();
    Step();
    EXPECT_EQ(HeroWorkshop::Count(), 0);
    EXPECT_EQ(HeroesInWorkshops(), 0) << "its heroes went with it";
}

TEST_F(HeroWorkshopTest, WithoutSkinsTheLineSaysSoAndStaysIdle) {
    test::LogCapture log;
    // The flag is set before Fresh() so that the new world starts without skins. 15 s is longer
    // than the 10 s hero cooldown at speed 0, so a working line would have sent a hero in by then.
    withSkins = false;
    Fresh();
    RunSeconds(15);
    EXPECT_TRUE(log.Contains("no skin of class Knight")) << "the fault is named";
    EXPECT_EQ(HeroWorkshop::Count(), 3);
    EXPECT_EQ(HeroesInWorkshops(), 0);
    EXPECT_EQ(heroes()->AliveCount(), 0u);
}

TEST_F(HeroWorkshopTest, CooldownsFollowTheSpeedLevel) {
    HeroWorkshop* w = Opened();
    struct Row {
        int speed;
        float weapon, hero, transport;
        int units;
    };
    // At speed 50 the 10 s base is divided by 3.5 for weapons, 2.5 for heroes and 3 for transport,
    // which leaves the hero stage the slowest at 4 s.
    for (Row r : {Row{0, 10, 10, 10, 1}, Row{50, 10 / 3.5f, 4, 10 / 3.0f, 2}}) {
        w->speedLevel->SetLevel(r.speed);
        EXPECT_NEAR(w->WeaponCooldown(), r.weapon, 1e-4) << "speed " << r.speed;
        EXPECT_NEAR(w->HeroCooldown(), r.hero, 1e-4) << "speed " << r.speed;
        EXPECT_NEAR(w->TransportCooldown(), r.transport, 1e-4) << "speed " << r.speed;
        EXPECT_EQ(w->EstimatedUnits(), r.units) << "speed " << r.speed;
    }
}

TEST_F(HeroWorkshopTest, ForgeTimerRunsFasterWhileTappedAndWithTheGamePace) {
    HeroWorkshop* w = Opened();
    w->baseHeroCooldown = 1e6f;  // no hero takes the first weapon away
    Step();
    struct Case {
        const char* name;
        bool tapping;
        float timescale;
        float perSecond;
    };
    // The count runs from 1 down to 0 over one cooldown, so at 10 s it loses 0.1 a second; the tap
    // boost of 8 makes that 0.8 and a pace of 2 makes it 0.2.
    for (Case c : {Case{"idle", false, 1, 0.1f}, Case{"tapped", true, 1, 0.8f},
                   Case{"double pace", false, 2, 0.2f}}) {
        gm()->timescale = c.timescale;
        // Each case starts from a full cycle with no boost left over. The fastest one uses 0.8 of
        // it, so the count does not reach 0 and start again in the middle of a measurement.
        w->itemCooldown = 1;
        w->waitForMaterial = false;
        w->tapSmithBoost = 0;
        float before = w->itemCooldown;
        for (int frame = 0; frame < 60; ++frame) {
            // A tap every 15 frames, a quarter of a second, renews the boost before it runs out,
            // so the whole measured second is boosted.
            if (c.tapping && frame % 15 == 0) w->OnSmithTap();
            Step();
        }
        EXPECT_NEAR(before - w->itemCooldown, c.perSecond, 0.02f) << c.name;
    }
    // The walking factor holds the pace twice: once in the smoothed boost, once directly.
    gm()->timescale = 2;
    // Two seconds let the smoothed boost settle at 2; the direct factor of 2 then makes 4.
    RunSeconds(2);
    EXPECT_NEAR(w->movementModifier->x, 4.0f, 0.05f);
    gm()->timescale = 1;
}

TEST_F(HeroWorkshopTest, TapBoostsLastATapAndDecayWhilePaused) {
    HeroWorkshop* w = Opened();
    Step();
    w->OnSmithTap();
    w->OnHeroTap();
    w->OnTransporterTap();
    EXPECT_FLOAT_EQ(w->ItemBoost(), 8);
    EXPECT_FLOAT_EQ(w->HeroBoost(), 3);
    EXPECT_FLOAT_EQ(w->TransportBoost(), 4);
    location()->SoftClose();
    float item = w->itemCooldown, hero = w->heroCooldown;
    RunSeconds(35);  // 0.35 s of game time at the paused pace
    EXPECT_FLOAT_EQ(w->itemCooldown, item) << "timers stand still while paused";
    EXPECT_FLOAT_EQ(w->heroCooldown, hero);
    location()->SoftOpen();
    EXPECT_FLOAT_EQ(w->ItemBoost(), 1) << "but the tap boost ran out";
}

TEST_F(HeroWorkshopTest, FullRackStopsTheForgeAndTheSmith) {
    HeroWorkshop* w = Opened();
    w->baseHeroCooldown = 1e6f;
    // A count of 1 puts the next hero a full cycle of 1e6 s away, and one just below 0 makes the
    // forge due. Without the first, a hero could take the weapon and free the rack.
    w->heroCooldown = 1;
    w->itemCooldown = -0.01f;
    Step(2);
    ASSERT_FALSE(w->slots[0]->Empty()) << "the one open slot got the weapon";
    EXPECT_TRUE(w->slots[1]->Locked());
    EXPECT_FALSE(w->HasPlace());
    RunSeconds(3);
    EXPECT_FLOAT_EQ(w->itemCooldown, 1) << "no place, no forging";
    EXPECT_FLOAT_EQ(w->weaponProgress->Fill(), 0);
    EXPECT_FLOAT_EQ(SmithSpeed(w), 0);
}

TEST_F(HeroWorkshopTest, HeroWaitsAtTheSmithUntilAWeaponIsForgedThenJoinsTheBattle) {
    HeroWorkshop* w = Opened();
    w->baseWeaponCooldown = 1e6f;
    RunSeconds(8);
    Entity* hero = w->waiting.Get();
    ASSERT_NE(hero, nullptr) << "the first hero reached the smith";
    EXPECT_EQ(w->herosInQueue, 1);
    EXPECT_FALSE(hero->weapon->gameObject()->activeSelf()) << "unarmed while waiting";
    EXPECT_EQ(heroes()->AliveCount(), 0u);
    EXPECT_GT(std::fabs(hero->BodyPosition().x), 10) << "it stays in the workshop";

    // This forges one weapon now in spite of the long cooldown. The run then reaches 8 + 6 = 14 s,
    // past the second hero's start at 10 s, which is why the queue holds one again at the end.
    w->itemCooldown = -1;
    // A Ref reads as null once its object is destroyed, whereas the bare pointer would dangle if
    // the hero died in these six seconds.
    Ref<Entity> ref(hero);
    RunSeconds(6);
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_TRUE(ref->IsEnlisted);
    EXPECT_EQ(heroes()->AliveCount(), 1u);
    EXPECT_EQ(gm()->SolidersEverSpawned(), 1);
    EXPECT_TRUE(ref->weapon->gameObject()->activeSelf());
    EXPECT_FALSE(ref->InArmory()) << "placed on the battlefield";
    EXPECT_FALSE(ref->GetComponent<Rigidbody>()->isKinematic()) << "a body of the battle again";
    EXPECT_EQ(w->herosInQueue, 1) << "the second hero (spawned at 10 s) is on its way";
}

TEST_F(HeroWorkshopTest, AtMostFiveHeroesQueueAndTheNextComesTheFrameOneIsArmed) {
    HeroWorkshop* w = Opened();
    w->baseWeaponCooldown = 1e6f;
    w->baseHeroCooldown = 0.5f;
    RunSeconds(6);
    EXPECT_EQ(w->herosInQueue, 5);
    EXPECT_EQ(HeroesInWorkshops(), 5);
    EXPECT_FLOAT_EQ(w->heroProgress->Fill(), 0) << "the hero ring shows the full queue";
    w->itemCooldown = -1;
    // Single frames are needed to catch the count at 4, since the next hero fills the place one
    // frame later. The bound of 120 frames ends the loop after 2 s if no hero is armed.
    for (int frame = 0; frame < 120 && w->herosInQueue == 5; ++frame) Step();
    ASSERT_EQ(w->herosInQueue, 4) << "one hero was armed";
    Step();
    EXPECT_EQ(w->herosInQueue, 5) << "the timer kept running, so the next hero comes at once";
    EXPECT_EQ(HeroesInWorkshops(), 6) << "five queued and the armed one walking out";
}

// The top workshop's room lies on the battle's ground, twenty units left of the field. A hero
// that ran there on fire met the line's first hero head-on: each body's politeness held it
// facing the other, the newcomer never reached the smith and the line stopped for good.
TEST_F(HeroWorkshopTest, ABurningHeroTurnsBackBeforeTheTopWorkshopAndTheLineGoesOn) {
    HeroWorkshop* w = Opened();
    GameObject* g =
        ContentLibrary::Get().Instantiate(scene(), "battle/heroes/knight", {}, {}, nullptr);
    Entity* runner = g->GetComponent<Entity>();
    runner->stats.SetHealthLevel(400);  // the burn must not kill it
    heroes()->ToBattle(runner);
    const int sentBefore = gm()->SolidersEverSpawned();
    runner->body->Blink({-6, 0, 0});  // on the line's own lane
    auto burn = std::make_shared<BurningEffect>(8);
    runner->AddEffectImmediate(burn);
    Ref<Entity> ref(runner);

    // The run's turns are random; held on its way left, it is the longest run the dice allow.
    // The line's first hero comes in once the runner is well on its way, so that the two meet
    // between the door and the smith.
    float deepest = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const float x = ref->BodyPosition().x;
        deepest = std::min(deepest, x);
        if (ref->HasEffect(burn.get())) burn->right = false;
        if (w->herosInQueue == 0) w->heroCooldown = x < -19 || frame == 300 ? -0.01f : 1.0f;
        Step();
    }
    EXPECT_GT(deepest, -10) << "the run stays out of the workshop column";
    RunSeconds(40);
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_FALSE(ref->InArmory()) << "the runner is back in the battle at x "
                                  << ref->BodyPosition().x;
    EXPECT_GE(gm()->SolidersEverSpawned() - sentBefore, 2)
        << "heroes are still armed and sent out; " << w->herosInQueue
        << " between the door and the smith";
}

TEST_F(HeroWorkshopTest, FullArmySendsTheNewcomerHomeAfterCountingIt) {
    HeroWorkshop* w = Opened();
    w->baseHeroCooldown = 1e6f;
    // Nineteen heroes go in through ToBattle directly, so the workshop's own hero makes the
    // twentieth. They count as sent too, hence 19 + 1 = 20 below.
    for (int i = 0; i < 19; ++i) {
        GameObject* g = ContentLibrary::Get().Instantiate(scene(), "battle/heroes/knight",
                                                          {-7, 0, 0}, {}, nullptr);
        Entity* e = g->GetComponent<Entity>();
        e->stats.SetHealthLevel(400);  // nothing dies meanwhile
        heroes()->ToBattle(e);
    }
    w->itemCooldown = -1;
    Step();
    std::vector<Hero*> all;
    scene().FindComponents(all);
    Ref<Entity> newcomer;
    // ToBattle has enlisted the nineteen, so the one hero not yet enlisted is the line's newcomer.
    for (Hero* h : all)
        if (!h->IsEnlisted) newcomer = h;
    ASSERT_NE(newcomer.Get(), nullptr) << "the first hero came in at once";
    RunSeconds(8);
    EXPECT_EQ(newcomer.Get(), nullptr) << "the twentieth member is destroyed right after enlisting";
    EXPECT_EQ(gm()->SolidersEverSpawned(), 20) << "it still counts as sent";
    EXPECT_EQ(heroes()->AliveCount(), 19u);
}

TEST_F(HeroWorkshopTest, TimewarpBuildsARunningLine) {
    struct Case {
        const char* name;
        int workshop;
        float t;
        size_t inBattle;
        int inWorkshop;
        int queued;
    };
    const Case cases[] = {
        {"shorter than a cycle: one hero in battle", 0, 5, 1, 0, 0},
        // 30 s at 10 s a cycle: one in battle, one walking out, two queued at the smith.
        {"thirty seconds", 0, 30, 1, 3, 2},
        {"not bought: nothing", 1, 30, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps the heroes of the last one out of the counts.
        Fresh();
        Step();
        // The counts are read with no frame in between, so Timewarp has to place the heroes within
        // the call itself.
        workshop(c.workshop)->Timewarp(c.t);
        EXPECT_EQ(heroes()->AliveCount(), c.inBattle);
        EXPECT_EQ(HeroesInWorkshops(), c.inWorkshop);
        EXPECT_EQ(workshop(c.workshop)->herosInQueue, c.queued);
        for (auto& r : heroes()->units)
            if (Entity* e = r.Get()) {
                // A hero counted as in battle must stand on the field, not back in the column at x
                // = -20. Refs to destroyed heroes are skipped.
                EXPECT_GE(e->BodyPosition().x, -6.6f);
                EXPECT_LE(e->BodyPosition().x, 0.6f);
            }
    }
}

TEST_F(HeroWorkshopTest, WorkerBringsAMaterialThatTheWaitingSmithUses) {
    HeroWorkshop* w = Opened();
    w->baseHeroCooldown = 1e6f;
    w->heroCooldown = 1;
    w->itemCooldown = -1;  // forge at once, then wait for material
    Step(2);
    EXPECT_TRUE(w->waitForMaterial);
    EXPECT_FALSE(w->HasMaterial());
    float waited = 0;
    // Polling in half-second steps makes 2.5 s the shortest wait that passes the last check, and
    // the bound of 15 s keeps the loop finite if no delivery comes.
    while (w->waitForMaterial && waited < 15) {
        RunSeconds(0.5);
        waited += 0.5f;
    }
    EXPECT_FALSE(w->waitForMaterial) << "the smith took the worker's delivery";
    EXPECT_GT(waited, 2) << "the worker had to walk in first";
}

}  // namespace
}  // namespace km
