// Superheroes on a real field: the content's superheroes summoned at the gate, fighting with
// their own weapons, walking back after their 40 seconds and leaving; their cooldowns across
// restarts with the wall clock moved either way; a summon into a crowded field; the stay
// stretched by a video; the bought damage bonus.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "abilities/Superhero.h"
#include "abilities/SuperheroManager.h"
#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/GoToEffect.h"
#include "battle/HeroArmy.h"
#include "battle/Weapon.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/SpriteRenderer.h"
#include "services/StandInAdManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "workshop/Cost.h"
#include "workshop/UnlockMethod.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

// One frame of game time, 1/30 s. Boot gives it to the game as its frame length and Play moves the
// wall clock by it, so both clocks keep the same pace.
constexpr double kFrame = 1.0 / 30.0;
const std::vector<std::string> kRoster = {"abilities/superheroes/paladin",
                                          "abilities/superheroes/ranger",
                                          "abilities/superheroes/archmage"};

// Each test starts from a fresh data folder, which outlives the game inside it, so Restart opens
// what the game before saved. The scene owns manager, ads and gm, and Boot sets them anew. Any
// Superhero pointer taken before a Restart is dead after it and must be looked up again.
class SuperheroTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    // The time the next Boot starts at. It is fixed rather than read from the machine, and Restart
    // overwrites it.
    DateTime wallClock = DateTime::FromCivil(2026, 3, 1, 18, 0, 0);
    SuperheroManager* manager = nullptr;
    test::StandInAdManager* ads = nullptr;
    GameManager* gm = nullptr;
    std::vector<std::string> sounds;
    int arrived = 0, left = 0, ready = 0;

    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        test::InstallSourceContent();
        test::ResetGameGlobals();
        Boot();
    }
    void TearDown() override {
        // The game goes first, because the count below is only meaningful once its world is
        // destroyed. The time scale is global too and is put back for the tests that follow.
        game.reset();
        EXPECT_EQ(GameUtils::AdTimeSubscriberCount(), 0u) << "every subscriber went with its world";
        test::ResetGameGlobals();
        Time::SetTimeScale(1);
    }

    // The game as it starts: services, the game state, the battlefield with its location
    // connected, and the superhero manager with the content's three superheroes.
    void Boot() {
        test::ResetGameGlobals();
        // The list is not cleared by Boot, so it runs on over a Restart, unlike the three
        // counters.
        BattleSounds::SetSink([this](std::string_view s) { sounds.emplace_back(s); });
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = kFrame;
        o.seed = 3;
        o.wallClock = wallClock;
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            ads = s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            GameObject* state = s.CreateObject("Game");
            gm = state->AddComponent<GameManager>();
            state->AddComponent<BoosterManager>();
            PhysicsWorld::Ensure(s);
            ContentLibrary::Get().Instantiate(s, "battle/battlefield", {}, {}, nullptr);
            GameObject* loc =
                ContentLibrary::Get().Instantiate(s, "battle/location", {}, {}, nullptr);
            loc->GetComponent<SpawnedLocation>()->openOnStart = true;
            GameObject* m = s.CreateObject("Superheroes");
            // Awake is held back until the roster is assigned. Otherwise AddComponent could wake
            // the manager while its list of superheroes is still empty.
            s.SuspendAwake();
            manager = m->AddComponent<SuperheroManager>();
            manager->superheros = kRoster;
            s.ResumeAwake();
        };
        game = std::make_unique<HeadlessGame>(o);
        // The first frame runs before the listeners are attached and the counters are zeroed, so
        // the tests count only what happens after the start.
        game->Step();
        arrived = left = ready = 0;
        manager->onArrived.AddListener([this](Superhero&) { ++arrived; });
        manager->onLeft.AddListener([this](Superhero&) { ++left; });
        manager->onReady.AddListener([this] { ++ready; });
    }
    // The game is closed and opened again `closedSeconds` later on the wall clock.
    void Restart(double closedSeconds) {
        // The clock is read while the old game still exists, and that game is destroyed before the
        // next one opens the same folder. A negative number sets the clock back: -86400 reopens
        // the game a day earlier.
        wallClock = game->clock().now().AddSeconds(closedSeconds);
        game.reset();
        Boot();
    }
    // Steps whole frames, moving the wall clock along with each, since the cooldowns are checked
    // against that clock. The small tolerance absorbs rounding in the running sum, which could
    // otherwise add a frame: 0.2 s is meant to be six frames and Play(kFrame) exactly one.
    void Play(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += kFrame) {
            game->AdvanceWallClock(kFrame);
            game->Step();
        }
    }
    // Plays until `done` holds or `seconds` have passed; whether it held.
    template <class F>
    bool PlayUntil(F done, double seconds) {
        // The condition is checked before each frame and once more after the last, so one that
        // comes true on the final frame still counts.
        for (double t = 0; t < seconds; t += kFrame) {
            if (done()) return true;
            Play(kFrame);
        }
        return done();
    }
    // Looked up on each call because a Restart replaces the location. It needs an open location,
    // as nothing here checks for null.
    HeroArmy* army() { return SpawnedLocation::Current()->heroArmy.Get(); }
    // Gives the roster's sleeping original, which holds the cooldown. The copy that fights comes
    // from Spawned().
    Superhero* Named(const std::string& name) { return manager->At(manager->IndexOfName(name)); }
    // The false asks for the ordinary rules, under which a switch is refused while the selected
    // superhero cools down.
    Superhero* Select(const std::string& name) {
        Superhero* s = Named(name);
        EXPECT_TRUE(manager->SelectSuperhero(s, false)) << name;
        return s;
    }
    // Selects, summons and returns the fighting copy. The hero arrives a moment after the call, so
    // a few frames are played before asking for it. The result can be null, which is why callers
    // assert on it before use.
    Superhero* Summon(const std::string& name) {
        Select(name);
        EXPECT_TRUE(manager->TrySpawnSuperhero());
        Play(0.2);
        Superhero* s = manager->Spawned();
        EXPECT_NE(s, nullptr) << name << " is on the field";
        return s;
    }
    bool Enlisted(Entity* e) {
        for (const auto& u : army()->units)
            if (u.Get() == e) return true;
        return false;
    }
    // A workshop-made knight sent to battle.
    Entity* SendKnight() {
        GameObject* g = ContentLibrary::Get().Instantiate(game->scene(), "battle/heroes/knight", {},
                                                          {}, nullptr);
        Entity* e = g->GetComponent<Entity>();
        army()->ToBattle(e);
        return e;
    }
};

TEST_F(SuperheroTest, TheRosterComesFromContentAndSleeps) {
    ASSERT_EQ(manager->Count(), 3);
    for (int i = 0; i < manager->Count(); ++i) {
        Superhero* s = manager->At(i);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->gameObject()->activeInHierarchy()) << s->name << " is only read";
        EXPECT_FALSE(s->name.empty());
        EXPECT_FALSE(s->icon.empty());
        EXPECT_FALSE(s->arrivalEffect.empty()) << s->name << " brings its own arrival";
        ASSERT_NE(s->weapon.Get(), nullptr) << s->name << " has its own weapon";
    }
    // A new save has no selection, so a summon has nobody to send and must leave the army empty.
    EXPECT_EQ(manager->SelectedSuperhero(), nullptr);
    EXPECT_FALSE(manager->TrySpawnSuperhero()) << "nothing selected";
    EXPECT_TRUE(army()->units.empty());
}

// Follows one summon along its timeline: arrival within 0.2 s, a stay of 40 s, the walk back, and
// a cooldown of 300 s counted from the tap and not from the departure.
TEST_F(SuperheroTest, SummonedAtTheGateItFightsThenWalksBackAndLeaves) {
    Superhero* roster = Select("Paladin");
    ASSERT_TRUE(manager->TrySpawnSuperhero());
    EXPECT_FALSE(manager->TrySpawnSuperhero()) << "cooling down from the summon on";
    EXPECT_FALSE(manager->IsOnField()) << "it arrives a moment after the tap";
    Play(0.2);
    Superhero* hero = manager->Spawned();
    ASSERT_NE(hero, nullptr);
    EXPECT_NE(hero, roster) << "a copy fights, the roster's sleeps";
    EXPECT_EQ(arrived, 1);
    EXPECT_TRUE(Enlisted(hero));
    EXPECT_EQ(sounds.front(), "SuperHeroResp");
    const Vector3 gate = army()->HeroSpawnpoint()->transform().position();
    EXPECT_LT(std::abs(hero->BodyPosition().x - gate.x), 0.5f) << "placed at the spawn point";
    EXPECT_NEAR(roster->CooldownLeft(), 300, 0.5);
    // About 0.2 s of the 40 are gone, so the share left is 39.8 / 40 = 0.995.
    EXPECT_NEAR(hero->SummonTimeLeftNormalized(), 1.0f, 0.02f);
    // Differs from CooldownLeft above: the 300 s already run, yet this reports waiting only once
    // the hero has left the field.
    EXPECT_FALSE(manager->HeroOnCooldown()) << "on the field it is not waiting";

    Play(20);
    EXPECT_FALSE(hero->isBacking);
    EXPECT_GT(hero->BodyPosition().x, gate.x + 2) << "it went out to fight";
    auto* bar = hero->timer.Get()->GetComponent<SpriteRenderer>();
    // After 20.2 s the share left is 19.8 / 40 = 0.495, which makes the bar about 0.475 wide,
    // against the 0.48 expected for exactly half.
    EXPECT_NEAR(bar->size().x, 0.96f * 0.5f, 0.05f) << "the stay bar shows half the stay left";

    // Brings the time since the summon to 40.4 s, just past the end of the stay.
    Play(20.2);
    ASSERT_TRUE(hero->isBacking) << "40 s are over";
    EXPECT_EQ(hero->gameObject()->layer(), Layers::FromName("Hero") + 2)
        << "off the fighters' collision layer";
    // The walk home may already be active or still be queued to be added, so both lists are
    // searched.
    bool walking = false;
    for (const auto& e : hero->effects) walking |= dynamic_cast<GoToEffect*>(e.get()) != nullptr;
    for (const auto& e : hero->effectsToAdd)
        walking |= dynamic_cast<GoToEffect*>(e.get()) != nullptr;
    EXPECT_TRUE(walking);

    // The hero is destroyed when it gets home. The Ref then reads as null, where the plain pointer
    // would dangle.
    Ref<Superhero> ref(hero);
    ASSERT_TRUE(PlayUntil([&] { return !ref.Get(); }, 30)) << "it reaches the gate and goes";
    EXPECT_EQ(manager->Spawned(), nullptr);
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(manager->HeroOnCooldown());
    EXPECT_FALSE(manager->TrySpawnSuperhero());

    // The cooldown counts from the summon: ready 300 s after the tap, with its sound.
    const float rest = roster->CooldownLeft();
    // At most about 40.4 s of stay and 30 s of walking have passed, so some 229 s must remain. A
    // cooldown restarted on leaving would show close to 300, so the exact end is checked next.
    EXPECT_GT(rest, 200);
    // Stops a second short of the end, where nothing may have fired, then crosses it by half a
    // second. The ready event must come exactly once.
    Play(rest - 1);
    EXPECT_EQ(ready, 0);
    Play(1.5);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(sounds.back(), "superhero");
    EXPECT_TRUE(manager->TrySpawnSuperhero());
}

TEST_F(SuperheroTest, CooldownsAcrossRestartsWithTheClockMoved) {
    Superhero* s = Summon("Ranger");
    ASSERT_NE(s, nullptr);
    Play(5);

    // Closed while it fought: on reopening it has left and the cooldown ran on.
    Restart(95);
    EXPECT_EQ(manager->Spawned(), nullptr);
    std::vector<Superhero*> all;
    // The search returns sleeping objects as well, so an active one among them would be a fighter
    // that survived the restart.
    game->scene().FindComponents(all);
    for (Superhero* h : all)
        EXPECT_FALSE(h->gameObject()->activeInHierarchy()) << "only the roster's copies are left";
    EXPECT_TRUE(army()->units.empty());
    s = Named("Ranger");
    EXPECT_EQ(manager->SelectedSuperhero(), s) << "the selection is saved";
    // 5.2 s of play and 95 s closed leave 300 - 100.2 = 199.8 s.
    EXPECT_NEAR(s->CooldownLeft(), 200, 1);
    EXPECT_LE(s->SummonTimeLeftNormalized(), 0) << "its stay is over";
    EXPECT_TRUE(manager->HeroOnCooldown());

    // A clock set back a day never leaves more than one full cooldown.
    Restart(-86400);
    // The saved end of the cooldown now lies more than a day ahead. It has to be cut to one full
    // length from the new present, or the superhero would be locked for that day.
    s = Named("Ranger");
    Play(0.1);
    EXPECT_LE(s->CooldownLeft(), 300.0f);
    EXPECT_LE(s->WhenCanUse(), game->clock().now().AddSeconds(300.5));
    // Counted from the moment the clock went back, 0.1 + 299 s is still inside the 300 s, and the
    // 2 s after that take it over.
    Restart(299);
    EXPECT_TRUE(Named("Ranger")->OnCooldown());
    Restart(2);
    EXPECT_FALSE(Named("Ranger")->OnCooldown()) << "one full length after the clock went back";

    // A clock set forward ends it and pays nothing extra.
    ASSERT_TRUE(manager->TrySpawnSuperhero());
    // Nothing was selected again before this summon: the choice made at the start has come through
    // all the restarts.
    Play(0.2);
    Restart(7 * 86400);
    s = Named("Ranger");
    EXPECT_FALSE(s->OnCooldown());
    EXPECT_FALSE(s->IsPoweredUp());
    EXPECT_EQ(gm->Diamonds(), 0);

    // The premium upgrade: 200 s from the summon, so 160 s after it left.
    SaveHandler::SetInt("heroCooldown", 50, false);
    s = Summon("Ranger");
    ASSERT_NE(s, nullptr);
    // With 50 stored, the cooldown of 300 s comes out as 200 s. The restarts below bracket its
    // end: 0.2 + 199 = 199.2 s is still too early, and another 1.5 s passes it.
    EXPECT_NEAR(Named("Ranger")->CooldownLeft(), 200, 0.5);
    Restart(199);
    EXPECT_TRUE(manager->HeroOnCooldown());
    Restart(1.5);
    EXPECT_TRUE(manager->TrySpawnSuperhero());
}

TEST_F(SuperheroTest, SummonedIntoAFullFieldItJoinsAndStillLeaves) {
    for (int i = 0; i < 40; ++i) SendKnight();
    gm->SetSolidersEverSpawned(0);  // no wave comes to clear the field meanwhile
    Play(0.5);
    ASSERT_EQ(army()->units.size(), 40u);
    Superhero* hero = Summon("Paladin");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(army()->units.size(), 41u);
    EXPECT_EQ(army()->units.back().Get(), hero);
    Play(5);
    EXPECT_FALSE(hero->stats.isDead);
    EXPECT_GT(hero->BodyPosition().y, -1.0f) << "pushed among the crowd, it stays on the ground";
    Ref<Superhero> ref(hero);
    // About 5.2 s of the stay are gone, so 36 s is enough to see its end. The plain pointer can be
    // read here because the hero still has to walk home before it is destroyed.
    ASSERT_TRUE(PlayUntil([&] { return hero->isBacking; }, 36));
    ASSERT_TRUE(PlayUntil([&] { return !ref.Get(); }, 30)) << "it walks back through the crowd";
    EXPECT_EQ(left, 1);
    // The 41st place is free again and none of the knights was lost on the way.
    EXPECT_EQ(army()->AliveCount(), 40u);
}

TEST_F(SuperheroTest, AVideoWatchedDuringTheStayLengthensIt) {
    Superhero* hero = Summon("Paladin");
    ASSERT_NE(hero, nullptr);
    // With the arrival, 10.2 s are used and 29.8 s of the stay remain when the video starts.
    Play(10);
    // Its damage bonus costs two videos; the first runs 30 s of the stay.
    hero->TryBuyPowerup();
    ASSERT_EQ(ads->shown, std::vector<std::string>{"superhero_powerup"});
    // 10.2 + 32 s is more than the 40 s stay, so the hero would be on its way home if the video's
    // time counted.
    Play(32);
    EXPECT_FALSE(hero->isBacking) << "the stay cannot end while a video is on screen";
    ads->Finish(true);
    Play(0.1);
    EXPECT_FALSE(hero->isBacking);
    // The share times 40 turns back into seconds: 29.8 s less the 0.1 s played since gives 29.7.
    EXPECT_NEAR(hero->SummonTimeLeftNormalized() * 40, 30, 0.5)
        << "the video's 32 s are given back: 30 s left, as before it";
    EXPECT_FALSE(hero->IsPoweredUp()) << "one video of two";
    // Leaves about 0.2 s of the stay, and the next second ends it. Together they show that the
    // time given back is neither longer nor shorter than the video.
    Play(29.5);
    EXPECT_FALSE(hero->isBacking);
    Play(1);
    EXPECT_TRUE(hero->isBacking);
}

TEST_F(SuperheroTest, TheBoughtBonusMultipliesItsHitsWhileItRuns) {
    Superhero* archmage = Named("Archmage");
    ASSERT_EQ(archmage->powerupCostAds, -1) << "the content sells its bonus for diamonds";
    // Left empty at first so that a callback that never came would not pass for a refusal. The
    // answer is read right after the call, so it has to arrive within it.
    std::optional<bool> paid;
    archmage->TryBuyPowerup([&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, false) << "no diamonds";
    EXPECT_FALSE(archmage->IsPoweredUp());

    gm->SetDiamonds(120);
    archmage->TryBuyPowerup([&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, true);
    // The bonus costs 50: 120 - 50 = 70. The refused second purchase must leave that number alone.
    EXPECT_EQ(gm->Diamonds(), 70);
    EXPECT_NEAR(archmage->PowerupTimeLeft(), archmage->powerupLength, 0.1);
    archmage->TryBuyPowerup([&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, false) << "refused while it runs";
    EXPECT_EQ(gm->Diamonds(), 70);

    // Summoned with 10 s of it left: 1.5 times for those 10 s only.
    Play(archmage->powerupLength - 10);
    // The bonus was bought on the roster's original, and the copy summoned here must hit with it.
    Superhero* hero = Summon("Archmage");
    ASSERT_NE(hero, nullptr);
    Play(0.1);
    // Sends a fresh hit of 10 through the hero's effects, which change the amount in place.
    // Reusing one DamageSource would multiply a number that was already multiplied.
    auto hit = [&] {
        DamageSource d(hero, nullptr, 10, DamageSource::Type::PHYSICAL, false);
        hero->DispatchGivenDamage(d, StatusEffect::EffectHook::OnProjectileHit, nullptr);
        return d.amount;
    };
    EXPECT_NEAR(hit(), 15, 1e-6);
    // About 9.7 s of the bonus were left, so it has run out, while the hero, some 10 s into its
    // stay, is still on the field.
    Play(10);
    EXPECT_NEAR(hit(), 10, 1e-6);
}

TEST_F(SuperheroTest, SelectionRules) {
    gm->SetLevel(20);
    Superhero* paladin = Named("Paladin");
    Superhero* ranger = Named("Ranger");
    EXPECT_TRUE(paladin->IsUnlocked()) << "by level";
    EXPECT_TRUE(paladin->IsAlertable());
    paladin->SetHasSeen(true);
    EXPECT_FALSE(paladin->IsAlertable());

    // Starts the Paladin's cooldown, which blocks the ordinary switch below. Passing true
    // overrides that, and the selection moves so that just one of the two is selected.
    Summon("Paladin");
    EXPECT_FALSE(manager->SelectSuperhero(ranger, false)) << "the selected one cools down";
    EXPECT_EQ(manager->SelectedSuperhero(), paladin);
    EXPECT_TRUE(manager->SelectSuperhero(ranger, true));
    EXPECT_TRUE(ranger->IsSelected());
    EXPECT_FALSE(paladin->IsSelected());

    // The roster has indices 0 to 2. A stored 17 has to be read as no selection instead of
    // reaching past the list.
    SaveHandler::SetInt(SuperheroManager::kIndexKey, 17, false);
    EXPECT_EQ(manager->SelectedSuperhero(), nullptr) << "a damaged index selects none";
    EXPECT_FALSE(manager->TrySpawnSuperhero());
}

TEST_F(SuperheroTest, UnlockByDiamondsOrVideosScaledByRemoteValues) {
    // The archmage is sold for videos; the others for diamonds.
    Superhero* archmage = Named("Archmage");
    // The pointer cast gives null on a mismatch, which the assertion catches. The reference cast
    // used for the Ranger below would throw instead.
    auto* multi = dynamic_cast<MultipleUnlock*>(&archmage->Unlock());
    ASSERT_NE(multi, nullptr);
    ASSERT_TRUE(multi->GetUnlockBy<AdsUnlock>());
    EXPECT_FALSE(multi->GetUnlockBy<CostUnlock>()) << "videos win over diamonds";

    Superhero* ranger = Named("Ranger");
    auto byDiamonds = dynamic_cast<MultipleUnlock&>(ranger->Unlock()).GetUnlockBy<CostUnlock>();
    ASSERT_TRUE(byDiamonds);
    EXPECT_FALSE(ranger->IsUnlocked());
    // Exactly the price, so a correct purchase ends at zero diamonds.
    gm->SetDiamonds(ranger->unlockDiamonds);
    std::optional<bool> done;
    byDiamonds->TryUnlock([&](bool ok) { done = ok; });
    EXPECT_EQ(done, true);
    EXPECT_EQ(gm->Diamonds(), 0);
    // No time passes, but the game is rebuilt from its folder, so the unlock can only come from
    // the save. The old Ranger pointer is gone with it.
    Restart(0);
    EXPECT_TRUE(Named("Ranger")->IsUnlocked()) << "the unlock is saved";
}

TEST_F(SuperheroTest, ASummonWithNoOpenLocationIsRefusedAndCostsNothing) {
    Superhero* s = Select("Paladin");
    game->scene().Destroy(SpawnedLocation::Current()->gameObject());
    // Lets the destruction take effect before the summon is tried. From here on army() must not be
    // called, since no location is open.
    Play(0.1);
    EXPECT_FALSE(manager->TrySpawnSuperhero());
    // A refusal has to come before the cooldown starts, or the player would wait 300 s for a hero
    // who never arrived.
    EXPECT_FALSE(s->OnCooldown());
}

}  // namespace
}  // namespace km
