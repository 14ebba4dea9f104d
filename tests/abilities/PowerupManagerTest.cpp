/*
 * Checks how powerups are fired, cooled down, unlocked, kept in slots and aimed, on a small
 * headless scene built in code with a rain, a berserk and a shield. Boot builds that scene, and
 * Restart tears it down and boots again over the same save folder with a shifted wall clock, which
 * is how saved cooldowns and slots are put to the test. Play moves wall clock and frames together
 * for effects that run during a battle. Tests that need targets open a location first and fill its
 * armies by hand. Arrows are counted through the pending timeouts that schedule them, without
 * waiting for any to fall.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "abilities/BoosterManager.h"
#include "abilities/Powerup.h"
#include "abilities/PowerupManager.h"
#include "abilities/Powerups.h"
#include "battle/Enemy.h"
#include "battle/EnemyArmy.h"
#include "battle/Hero.h"
#include "battle/HeroArmy.h"
#include "battle/InvulnerableEffect.h"
#include "battle/PowerupEffects.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/Reachability.h"
#include "services/InternetConnectionChecker.h"
#include "services/StandInAdManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/UnlockMethod.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

constexpr double kFrame = 0.05;

class PowerupTest : public ::testing::Test {
protected:
    // Lives as long as the fixture, not the game, so the save survives a Restart.
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    // A fixed start keeps the runs independent of the real date. Restart overwrites it for the
    // next boot.
    DateTime wallClock = DateTime::FromCivil(2026, 1, 5, 12, 0, 0);
    // Boot fills these pointers again each time. After a Restart they point into the new scene,
    // while a local copy taken earlier is dead.
    PowerupManager* manager = nullptr;
    ArrowRain* rain = nullptr;
    BerserkMode* berserk = nullptr;
    ShieldPowerup* shield = nullptr;
    test::StandInAdManager* ads = nullptr;
    GameManager* gm = nullptr;

    // The globals are reset here and in TearDown but not in Restart, which goes through Boot
    // alone.
    void SetUp() override {
        test::ResetGameGlobals();
        Boot();
    }
    void TearDown() override {
        // The game goes first, since its objects may still use the globals while they are being
        // destroyed.
        game.reset();
        test::ResetGameGlobals();
    }
    void Boot() {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = kFrame;
        o.wallClock = wallClock;
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            ads = s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            s.CreateObject("Internet")
                ->AddComponent<InternetConnectionChecker>()
                ->UseReachability(std::make_unique<ScriptedReachability>());
            gm = s.CreateObject("Game")->AddComponent<GameManager>();
            s.CreateObject("Boosters")->AddComponent<BoosterManager>();
            GameObject* m = s.CreateObject("Powerups");
            // The object names matter: the rain's cooldown is saved under "rain", the key one test
            // clears directly.
            rain = s.CreateObject("rain", m)->AddComponent<ArrowRain>();
            berserk = s.CreateObject("berserk", m)->AddComponent<BerserkMode>();
            shield = s.CreateObject("shield", m)->AddComponent<ShieldPowerup>();
            manager = m->AddComponent<PowerupManager>();
            // The position in this list is the index a slot saves, so here 0 is the rain, 1
            // berserk and 2 the shield. The list is set right after the manager is added, before
            // the first step.
            manager->powerups = {Ref<Powerup>(rain), Ref<Powerup>(berserk), Ref<Powerup>(shield)};
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
    }
    // Simulates closing the game for the given time. The new start is taken from the running
    // game's clock, so it must be read before the game is destroyed. Negative seconds set the
    // clock back.
    void Restart(double closedSeconds) {
        wallClock = game->clock().now().AddSeconds(closedSeconds);
        game.reset();
        Boot();
    }
    void Play(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            game->AdvanceWallClock(kFrame);
            game->Step();
        }
    }
    // An open location with its two (empty) armies: what the powerups act on.
    SpawnedLocation* OpenLocation() {
        Scene& s = game->scene();
        GameObject* g = s.CreateObject("Location");
        // Awakening is held until both armies are assigned, so the location does not wake up
        // without them.
        s.SuspendAwake();
        auto* loc = g->AddComponent<SpawnedLocation>();
        loc->enemyArmy = Ref<EnemyArmy>(s.CreateObject("Enemies", g)->AddComponent<EnemyArmy>());
        loc->heroArmy = Ref<HeroArmy>(s.CreateObject("Heroes", g)->AddComponent<HeroArmy>());
        s.ResumeAwake();
        return loc;
    }
    Hero* MakeHero(const char* name, SpawnedLocation* loc) {
        auto* h = game->scene().CreateObject(name)->AddComponent<Hero>();
        // The hero joins the army's list directly and stays a root object of the scene, so no
        // spawning logic takes part.
        loc->heroArmy.Get()->units.emplace_back(h);
        return h;
    }
};

TEST_F(PowerupTest, TheCooldownRunsOnTheWallClockAcrossARestart) {
    ASSERT_TRUE(shield->Unleash());
    EXPECT_FALSE(shield->Unleash()) << "cooling down";
    EXPECT_FLOAT_EQ(shield->CooldownNormalized(), 1.0f);

    Restart(30);
    EXPECT_NEAR(shield->CooldownNormalized(), 0.75f, 0.01f) << "90 of 120 s left";
    EXPECT_FALSE(shield->Unleash());
    // 30 + 91 = 121 s, just past the 120 s cooldown. This also shows that the refused attempt
    // above did not start the cooldown over.
    Restart(91);
    EXPECT_FALSE(shield->OnCooldown());
    EXPECT_TRUE(shield->Unleash());

    // A clock set back an hour leaves one full cooldown, not an hour more.
    Restart(-3600);
    EXPECT_LE(shield->CooldownNormalized(), 1.0f);
    // After 121 s the clock is still almost 58 minutes short of the moment the shield was used.
    // The shield can be ready only if the cooldown is counted from the new clock and not from the
    // old one.
    Play(0.2);
    Restart(121);
    EXPECT_TRUE(shield->Unleash());
}

TEST_F(PowerupTest, ThePremiumUpgradeShortensTheCooldownTo70Seconds) {
    // The upgrade level is written straight into the save. At level 50 the cooldown is 120 - 50 =
    // 70 s: 69 s are not enough, 69 + 1.5 = 70.5 s are.
    SaveHandler::SetInt("powerupCooldown", 50, false);
    ASSERT_TRUE(shield->Unleash());
    Restart(69);
    EXPECT_TRUE(shield->OnCooldown());
    Restart(1.5);
    EXPECT_TRUE(shield->Unleash());
}

TEST_F(PowerupTest, SlotsHoldDifferentPowerupsAndACoolingSlotStays) {
    manager->SelectPowerup(rain, false, false);
    // The second argument picks the secondary slot; the third forces the change even when the slot
    // is cooling down.
    manager->SelectPowerup(berserk, true, false);
    EXPECT_EQ(manager->Primary(), rain);
    EXPECT_EQ(manager->Secondary(), berserk);

    // The whole request is refused: the powerups do not swap places, and neither slot is emptied.
    manager->SelectPowerup(rain, true, false);
    EXPECT_EQ(manager->Secondary(), berserk) << "the primary powerup cannot also be the secondary";
    EXPECT_EQ(manager->Primary(), rain);

    manager->UnleashCurrent();
    EXPECT_TRUE(manager->PrimaryOnCooldown());
    manager->SelectPowerup(shield, false, false);
    EXPECT_EQ(manager->Primary(), rain) << "a cooling slot cannot be changed";
    manager->SelectPowerup(shield, false, true);
    EXPECT_EQ(manager->Primary(), shield);

    // There are three powerups, so 99 is out of range. It must read as null and not index past the
    // list.
    SaveHandler::SetInt("SelectedPowerup2", 99, false);
    EXPECT_EQ(manager->Secondary(), nullptr) << "a damaged index is an empty slot";
    Restart(0);
    EXPECT_EQ(manager->Primary(), shield) << "the slots are saved";
}

TEST_F(PowerupTest, AVideoResetsBothSlots) {
    manager->SelectPowerup(rain, false, false);
    manager->SelectPowerup(shield, true, false);
    // Watching is offered only when at least one slot has a cooldown to clear.
    PowerupAd* reset = game->scene().CreateObject("Reset")->AddComponent<PowerupAd>();
    EXPECT_FALSE(reset->CanWatch()) << "nothing to reset";
    manager->UnleashCurrent();
    manager->UnleashSecondary();
    ASSERT_TRUE(manager->PrimaryOnCooldown() && manager->SecondaryOnCooldown());
    EXPECT_TRUE(reset->CanWatch());

    // TryReset only shows the video. The outcome arrives when the test calls Finish, and the
    // cooldowns are cleared only if it reports success.
    reset->TryReset();
    ASSERT_EQ(ads->shown, std::vector<std::string>{"reset_cooldown"});
    ads->Finish(false);
    EXPECT_TRUE(manager->PrimaryOnCooldown()) << "an unfinished video resets nothing";

    reset->TryReset();
    ads->Finish(true);
    EXPECT_FALSE(manager->PrimaryOnCooldown());
    EXPECT_FALSE(manager->SecondaryOnCooldown());
    EXPECT_TRUE(shield->Unleash());
}

TEST_F(PowerupTest, BerserkWhileActiveSpendsTheCooldownAndRefuses) {
    ASSERT_TRUE(berserk->Unleash());
    EXPECT_TRUE(PowerupEffects::BerserkActive());
    // Berserk has to sit in a slot for ResetCooldown to reach it. With its cooldown cleared, only
    // the running effect is left as a reason to refuse.
    manager->SelectPowerup(berserk, false, true);
    manager->ResetCooldown();
    EXPECT_FALSE(berserk->Unleash()) << "still active";
    // Unlike a refusal in a paused battle, this one does cost the cooldown.
    EXPECT_TRUE(berserk->OnCooldown());
    Play(10.2);
    EXPECT_FALSE(PowerupEffects::BerserkActive());
}

TEST_F(PowerupTest, ArrowRainAimsAtEveryEnemyAndAtNoneWhenTheFieldIsEmpty) {
    rain->arrow = "battle/projectiles/arrow";
    rain->fakeArrow = "battle/projectiles/arrow";
    // Each arrow is scheduled as a timeout, so the difference from this count is the number of
    // arrows launched. No step runs in between, so none of them has fired yet.
    const size_t before = Utils::PendingTimeouts();
    ASSERT_TRUE(rain->Unleash()) << "an empty field still spends the rain";
    EXPECT_EQ(Utils::PendingTimeouts() - before, 100u) << "only the decorative arrows fall";
    rain->ArrackRandom();
    EXPECT_EQ(Utils::PendingTimeouts() - before, 100u);

    // Armies of a scene that is not the open location's are not aimed at.
    auto* stray = game->scene().CreateObject("Stray")->AddComponent<EnemyArmy>();
    stray->units.emplace_back(game->scene().CreateObject("stray")->AddComponent<Enemy>());
    EnemyArmy* army = OpenLocation()->enemyArmy.Get();
    for (int i = 0; i < 4; ++i) {
        auto* e = game->scene().CreateObject("enemy")->AddComponent<Enemy>();
        // Three ordinary enemies get 8 arrows each and the boss gets 30, which makes 3 x 8 + 30 =
        // 54.
        e->isBossy = i == 3;
        army->units.emplace_back(e);
    }
    manager->ResetCooldown();
    // The rain was never put in a slot, so resetting the manager's cooldowns does not cover it.
    // Its saved time is cleared by hand.
    SaveHandler::SetDateTime("rain", DateTime{}, false);
    const size_t second = Utils::PendingTimeouts();
    ASSERT_TRUE(rain->Unleash());
    EXPECT_EQ(Utils::PendingTimeouts() - second, 3u * 8 + 30 + 100)
        << "54 volley arrows and 100 decorative ones";
    // A single shot at a random enemy adds exactly one arrow, where the empty field above added
    // none.
    rain->ArrackRandom();
    EXPECT_EQ(Utils::PendingTimeouts() - second, 3u * 8 + 30 + 100 + 1);
}

TEST_F(PowerupTest, UnlockedByLevelDiamondsOrVideos) {
    RemoteConfig::adPriceMultipler.SetValue(1.5f);
    GameObject* g = game->scene().CreateObject("powerup_healing");
    // The component is added to an inactive object, so it wakes up only at SetActive(true), when
    // the fields that its unlock ways are built from have been set.
    g->SetActive(false);
    auto* healing = g->AddComponent<Healing>();
    healing->displayName = "Big heal";
    healing->unlockLevel = 20;
    healing->unlockAds = 3;
    g->SetActive(true);
    ASSERT_TRUE(healing->unlock);
    auto byAds = healing->unlock->GetUnlockBy<AdsUnlock>();
    ASSERT_TRUE(byAds);
    EXPECT_EQ(byAds->Required(), 4) << "3 videos x 1.5, truncated";
    EXPECT_FALSE(healing->IsUnlocked());

    auto byDiamonds = healing->unlock->GetUnlockBy<CostUnlock>();
    ASSERT_TRUE(byDiamonds);
    // Exactly the price, so the balance ends at 0.
    gm->SetDiamonds(200);
    // Left empty at first, so a callback that never comes can be told from one reporting false. It
    // is checked straight away: the purchase answers within the call.
    std::optional<bool> done;
    byDiamonds->TryUnlock([&](bool ok) { done = ok; });
    EXPECT_EQ(done, true);
    EXPECT_EQ(gm->Diamonds(), 0);
    EXPECT_TRUE(healing->IsUnlocked());
    EXPECT_TRUE(healing->IsAlertable()) << "new until seen";
    healing->SetHasSeen(true);
    EXPECT_FALSE(healing->IsAlertable());

    gm->SetLevel(20);
    EXPECT_TRUE(rain->IsUnlocked()) << "every powerup opens by level";
}

TEST_F(PowerupTest, HealingTopsUpOverSixTicksAndTheShieldCoversTheField) {
    GameObject* g = game->scene().CreateObject("powerup_heal");
    auto* healing = g->AddComponent<Healing>();
    SpawnedLocation* loc = OpenLocation();
    auto* hurt = MakeHero("hurt", loc);
    auto* low = MakeHero("low", loc);
    const double max = hurt->stats.MaxHP();
    // The two heroes cover both cases: 0.95 + 0.1 would pass the maximum and is capped, while 0.2
    // has room for all six ticks, 0.2 + 6 x 0.1 = 0.8.
    hurt->stats.CurrentHP = 0.95 * max;
    low->stats.CurrentHP = 0.2 * max;
    ASSERT_TRUE(healing->Unleash());
    EXPECT_DOUBLE_EQ(hurt->stats.CurrentHP, max) << "5% then nothing: never above the maximum";
    EXPECT_NEAR(low->stats.CurrentHP, 0.3 * max, 1e-4 * max) << "the first tick comes at once";
    Play(3);
    EXPECT_NEAR(low->stats.CurrentHP, 0.8 * max, 1e-4 * max) << "six ticks of 10%";

    ASSERT_TRUE(shield->Unleash());
    game->Step();
    for (Entity* h : {static_cast<Entity*>(hurt), static_cast<Entity*>(low)}) {
        // A new effect may still be waiting in effectsToAdd before it joins the active ones, so
        // both lists are searched.
        auto shielded = [h] {
            for (const auto& e : h->effects)
                if (dynamic_cast<InvulnerableEffect*>(e.get())) return true;
            for (const auto& e : h->effectsToAdd)
                if (dynamic_cast<InvulnerableEffect*>(e.get())) return true;
            return false;
        };
        EXPECT_TRUE(shielded()) << h->gameObject()->name();
    }
}

TEST_F(PowerupTest, ADecorativeArrowFallsLandsAndGoes) {
    GameObject* g = game->scene().CreateObject("fake");
    g->transform().SetPosition({0, 9, 0});
    auto* arrow = g->AddComponent<FakeRainArrow>();
    // The reference turns null once the object is destroyed, which the raw pointer cannot tell. It
    // is checked before the arrow is touched again.
    Ref<GameObject> ref(g);
    // At 20 units a second the 9 units take 0.45 s. After 0.3 s the arrow is still in the air,
    // after 0.6 s it has landed.
    Play(0.3);
    EXPECT_FALSE(arrow->onGround);
    EXPECT_LT(g->transform().position().y, 9);
    Play(0.3);
    ASSERT_TRUE(ref.Get());
    EXPECT_TRUE(arrow->onGround) << "9 units at 20 a second";
    const float landedY = g->transform().position().y;
    // Now at 1.1 s, still within the second it lies on the ground; the next 0.6 s lead to 1.7 s,
    // past its end at about 1.45 s.
    Play(0.5);
    EXPECT_EQ(g->transform().position().y, landedY) << "it stays where it landed";
    Play(0.6);
    EXPECT_FALSE(ref.Get()) << "gone a second after landing";
}

TEST_F(PowerupTest, APausedBattleRefusesPowerupsWhileTheirCooldownsRunOn) {
    SpawnedLocation* loc = OpenLocation();
    Hero* hero = MakeHero("hero", loc);
    auto* enemy = game->scene().CreateObject("enemy")->AddComponent<Enemy>();
    loc->enemyArmy.Get()->units.emplace_back(enemy);
    // fakeArrow stays unset here, so the rain schedules volley arrows only and the count at the
    // end is 8 and not 108.
    rain->arrow = "battle/projectiles/arrow";
    GameObject* g = game->scene().CreateObject("powerup_heal");
    auto* healing = g->AddComponent<Healing>();

    ASSERT_TRUE(shield->Unleash());
    const double max = hero->stats.MaxHP();
    hero->stats.CurrentHP = 0.1 * max;
    ASSERT_TRUE(healing->Unleash());
    EXPECT_NEAR(hero->stats.CurrentHP, 0.2 * max, 1e-6 * max);

    loc->SoftClose();  // a window over the battle
    const size_t pending = Utils::PendingTimeouts();
    EXPECT_FALSE(rain->Unleash()) << "refused: no volley falls on a paused battle";
    EXPECT_FALSE(rain->OnCooldown()) << "and the refusal costs nothing";
    rain->ArrackRandom();
    EXPECT_EQ(Utils::PendingTimeouts(), pending) << "the arrow booster's shot is not aimed either";
    Play(3);
    EXPECT_NEAR(hero->stats.CurrentHP, 0.2 * max, 1e-6 * max) << "the healing ticks wait";
    // With the 3 s before, this makes 121 s, one more than the shield's cooldown. The pause stops
    // the healing ticks but not the wall clock.
    Play(118);
    EXPECT_FALSE(shield->OnCooldown()) << "the wall clock ran the shield's cooldown out";
    // The cooldown is over, so only the pause can be refusing the shield now.
    EXPECT_FALSE(shield->Unleash());

    loc->SoftOpen();
    Play(3);
    EXPECT_NEAR(hero->stats.CurrentHP, 0.7 * max, 1e-4 * max) << "the other five ticks come";
    EXPECT_TRUE(shield->Unleash());
    const size_t before = Utils::PendingTimeouts();
    EXPECT_TRUE(rain->Unleash());
    EXPECT_EQ(Utils::PendingTimeouts() - before, 8u) << "one enemy, eight volley arrows";
}

// The mob checks for an army before spending anything, so its refusal leaves it ready, whereas the
// shield goes off even with nobody to cover.
TEST_F(PowerupTest, WithNoOpenLocationPowerupsFindNoOneAndTheMobWaits) {
    GameObject* g = game->scene().CreateObject("powerup_mob");
    auto* mob = g->AddComponent<MobSpawnPowerup>();
    mob->mobs = {"battle/heroes/knight"};
    EXPECT_FALSE(mob->Unleash()) << "no army to send the mob to";
    EXPECT_FALSE(mob->OnCooldown()) << "so the mob is not spent";
    EXPECT_TRUE(shield->Unleash()) << "a shield over nobody is still a shield used";
    EXPECT_EQ(manager->Enemies(), nullptr);
    EXPECT_EQ(manager->Heroes(), nullptr);
}

}  // namespace
}  // namespace km
