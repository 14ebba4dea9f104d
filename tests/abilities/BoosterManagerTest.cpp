#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "battle/BattleSounds.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/Reachability.h"
#include "services/GameUtils.h"
#include "services/InternetConnectionChecker.h"
#include "services/StandInAdManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

constexpr double kFrame = 0.05;

// Stands in for the battle's arrows and only counts the calls, so the rate of fire can be checked
// without a battle.
class CountingVolleys : public IArrowVolleySource {
public:
    int fired = 0;
    void ArrackRandom() override { ++fired; }
};

class BoosterTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    // A fixed date keeps the end times independent of the machine's clock. Restart overwrites it,
    // so the next Boot starts from the later moment.
    DateTime wallClock = DateTime::FromCivil(2026, 1, 5, 12, 0, 0);
    GameManager* gm = nullptr;
    BoosterManager* boosters = nullptr;
    test::StandInAdManager* ads = nullptr;
    std::vector<std::string> sounds;

    // Globals are reset both before and after each test, but not in Restart, where only the game
    // is replaced.
    void SetUp() override {
        test::ResetGameGlobals();
        Boot();
    }
    void TearDown() override {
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
            GameObject* state = s.CreateObject("Game");
            gm = state->AddComponent<GameManager>();
            boosters = state->AddComponent<BoosterManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
        // The sink captures the fixture and is set again on each Boot. The list of sounds is not
        // cleared, so it runs on across restarts.
        BattleSounds::SetSink([this](std::string_view name) { sounds.emplace_back(name); });
        game->Step();
    }
    // Quits (the store writes its file) and starts again from the same folder after the game
    // was closed for `closedSeconds` of the wall clock.
    void Restart(double closedSeconds) {
        // The clock belongs to the running game, so it is read before the game is destroyed. A
        // negative value starts the next run earlier than the last one ended.
        wallClock = game->clock().now().AddSeconds(closedSeconds);
        game.reset();
        Boot();
    }
    // Game time and the wall clock move together, frame by frame.
    void Play(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            game->AdvanceWallClock(kFrame);
            game->Step();
        }
    }
    // Looks only at the active list, so a booster that has ended or was refused counts as not
    // running.
    bool Running(const std::string& name) const {
        for (const auto& b : boosters->activeBoosters)
            if (b->name == name) return true;
        return false;
    }
};

// Each kind is bought twice in a row: the first must cost its price, the second nothing. The
// balance is refilled for each case, so the prices do not add up across the table.
TEST_F(BoosterTest, DiamondBoostersSpendTheirPriceOncePerKind) {
    struct Case {
        const char* what;
        void (BoosterManager::*buy)();
        const char* booster;
        int price;
        float duration;
    };
    const Case cases[] = {
        {"speed", &BoosterManager::TryBuyDiamondSpeedBoost, "speed_diamond", 50, 300},
        {"gold", &BoosterManager::TryBuyDiamondGoldBoost, "gold_diamond", 50, 300},
        {"damage", &BoosterManager::TryBuyDiamondDmgBoost, "dmg_diamond", 50, 300},
        {"48-hour gold", &BoosterManager::TryBuyLongGoldBoost, "gold_long", 2000, 172800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gm->SetDiamonds(5000);
        (boosters->*c.buy)();
        ASSERT_TRUE(Running(c.booster));
        EXPECT_EQ(gm->Diamonds(), 5000 - c.price);
        // The newest booster stands at the back of the list. The long one lasts 48 * 3600 = 172800
        // s, the others 300.
        EXPECT_NEAR(boosters->activeBoosters.back()->DurationLeft(), c.duration, 0.01);
        (boosters->*c.buy)();
        EXPECT_EQ(gm->Diamonds(), 5000 - c.price) << "a running kind is not sold again";
        EXPECT_EQ(boosters->activeBoosters.size(), 1u);
        // Each booster is ended before the list is cleared, so its effect does not reach the next
        // case.
        for (const auto& b : boosters->activeBoosters) b->OnEnd();
        boosters->activeBoosters.clear();
    }
    // Four purchases give four sounds, so neither the refused second tries nor the endings add
    // one.
    EXPECT_EQ(sounds.size(), 4u) << "every purchase plays its start sound";
}

// The kind decides whether a booster is on sale, not the way it was paid for: a running video
// booster blocks the diamond one, and the short gold booster blocks the long one.
TEST_F(BoosterTest, OneBoosterOfAKindWhateverItWasBoughtWith) {
    gm->SetDiamonds(5000);
    ads->available = true;
    boosters->TryBuyAdDmgBoost();
    ads->Finish(true);
    ASSERT_TRUE(Running("dmg_ad"));
    EXPECT_FALSE(boosters->CanBuyDiamondDmgBoost());
    boosters->TryBuyDiamondDmgBoost();
    EXPECT_EQ(gm->Diamonds(), 5000);
    EXPECT_FLOAT_EQ(boosters->CurentDamageBonus(), 1.5f);

    boosters->TryBuyDiamondGoldBoost();
    EXPECT_FALSE(boosters->CanBuyLongGoldBoost()) << "the 48-hour booster is a gold booster too";
    boosters->TryBuyLongGoldBoost();
    // Only the 50 for the gold booster is gone. Neither the damage booster nor the 2000 for the
    // long one was charged.
    EXPECT_EQ(gm->Diamonds(), 4950);
    EXPECT_FLOAT_EQ(boosters->GoldIncomeBonus(), 2.0f);
    EXPECT_TRUE(boosters->CanBuyAdSpeedBoost()) << "other kinds stay on sale";
}

TEST_F(BoosterTest, RefusedPaymentsAndVideosActivateNothing) {
    // One diamond short of the price of 50.
    gm->SetDiamonds(49);
    boosters->TryBuyDiamondGoldBoost();
    EXPECT_EQ(gm->Diamonds(), 49);

    boosters->TryBuyAdGoldBoost();
    ASSERT_EQ(ads->shown, std::vector<std::string>{"booster_double_money"});
    boosters->TryBuyAdSpeedBoost();
    EXPECT_EQ(ads->shown.size(), 1u) << "no second video while one runs";
    // False reports a video that was not watched to its end, which must not give the booster.
    ads->Finish(false);
    game->Step();

    ads->available = false;
    boosters->TryBuyAdDmgBoost();
    EXPECT_EQ(ads->Running(), 0u);
    EXPECT_TRUE(boosters->activeBoosters.empty());
    EXPECT_FLOAT_EQ(boosters->GoldIncomeBonus(), 1.0f);
}

// Builds its own scene instead of using the fixture, because the fixture always adds an ad
// manager.
TEST(BoosterWithoutAdsTest, AVideoBoosterNeedsAnAdManager) {
    test::FreshGameGlobals globals;
    test::TempDir dir;
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    BoosterManager* boosters = nullptr;
    o.boot = [&](Scene& s) {
        GameObject* g = s.CreateObject("Game");
        g->AddComponent<SaveHandler>();
        g->AddComponent<Utils>();
        g->AddComponent<GameManager>();
        boosters = g->AddComponent<BoosterManager>();
    };
    HeadlessGame game(o);
    game.Step();
    boosters->TryBuyAdSpeedBoost();
    // A request that cannot be met must not leave the game believing that a video is on screen.
    EXPECT_FALSE(GameUtils::IsWatchingAd());
    EXPECT_TRUE(boosters->activeBoosters.empty());
}

TEST_F(BoosterTest, SpeedBoosterDoublesThePaceUntilItsEnd) {
    gm->SetDiamonds(50);
    boosters->TryBuyDiamondSpeedBoost();
    EXPECT_FLOAT_EQ(gm->timescale, 2.0f);
    Play(299);
    EXPECT_FLOAT_EQ(gm->timescale, 2.0f);
    // 301 s in all, just past the length of 300.
    Play(2);
    EXPECT_FALSE(Running("speed_diamond"));
    EXPECT_FLOAT_EQ(gm->timescale, 1.0f);
}

TEST_F(BoosterTest, TheEndTimeRunsOnWhileTheGameIsClosed) {
    gm->SetDiamonds(100);
    boosters->TryBuyDiamondGoldBoost();
    boosters->TryBuyDiamondSpeedBoost();
    Restart(120);
    ASSERT_TRUE(Running("gold_diamond"));
    // 300 s less the 120 closed leaves 180. The margin covers the frames stepped around the
    // restart.
    EXPECT_NEAR(boosters->earnDiamonds->DurationLeft(), 180, 1.1);
    EXPECT_FLOAT_EQ(gm->timescale, 2.0f) << "a resumed speed booster applies its pace again";
    EXPECT_FLOAT_EQ(boosters->GoldIncomeBonus(), 2.0f);

    // Longer than the 180 s left, so both boosters ended while the game was closed and must
    // neither come back nor keep their effect.
    Restart(240);
    EXPECT_TRUE(boosters->activeBoosters.empty());
    EXPECT_FLOAT_EQ(gm->timescale, 1.0f);
    EXPECT_TRUE(boosters->CanBuyDiamondGoldBoost());
}

TEST_F(BoosterTest, AClockSetBackNeverStretchesABooster) {
    gm->SetDiamonds(2000);
    boosters->TryBuyLongGoldBoost();
    Play(10);
    // Without a limit, going back three days would turn the two days left into about five.
    Restart(-3 * 86400.0);
    ASSERT_TRUE(Running("gold_long"));
    EXPECT_LE(boosters->activeBoosters.front()->DurationLeft(), BoosterManager::kLongGoldDuration);

    // Set back while playing, too.
    boosters->earnSuperlong->OnEnd();
    boosters->activeBoosters.clear();
    boosters->TryBuyDiamondDmgBoost();  // no diamonds left: refused
    gm->SetDiamonds(50);
    boosters->TryBuyDiamondDmgBoost();
    // An hour back would make the 300 s into 3900, so the remaining time has to be held to the
    // length bought.
    game->AdvanceWallClock(-3600);
    game->Step();
    EXPECT_LE(boosters->dmgDiamonds->DurationLeft(), 300.0f);
}

// The remote length may differ from one activation to the next and from one run to the next
// (a run starts from the defaults until its fetch lands); a running booster keeps what was
// bought, and only that.
TEST_F(BoosterTest, ARemoteLengthChangeKeepsTheTimeBought) {
    RemoteConfig::boostersTime.SetValue(600);
    gm->SetDiamonds(100);
    boosters->TryBuyDiamondDmgBoost();
    Play(10);
    RemoteConfig::boostersTime.SetValue(300);
    // 600 bought, less 10 played and 60 closed, leaves 530, although the remote length is 300 by
    // now.
    Restart(60);
    ASSERT_TRUE(Running("dmg_diamond"));
    EXPECT_NEAR(boosters->dmgDiamonds->DurationLeft(), 530, 1.1) << "not cut to the default";

    RemoteConfig::boostersTime.SetValue(120);
    Play(1);
    EXPECT_NEAR(boosters->dmgDiamonds->DurationLeft(), 529, 1.1) << "nor to a fetched shorter one";
    // Unlimited, this would give about 529 + 3600 = 4129 s. The limit is the 600 bought, not the
    // 120 now set.
    game->AdvanceWallClock(-3600);
    game->Step();
    EXPECT_NEAR(boosters->dmgDiamonds->DurationLeft(), 600, 0.2)
        << "a clock set back is held to the length bought";

    boosters->TryBuyDiamondGoldBoost();
    EXPECT_NEAR(boosters->earnDiamonds->DurationLeft(), 120, 0.2)
        << "a new purchase runs for the length of today";
}

TEST_F(BoosterTest, WatchedVideosAreAddedToRunningBoosters) {
    gm->SetDiamonds(50);
    boosters->TryBuyDiamondDmgBoost();
    Play(10);
    // About 290 s are left here, and the same figure must stand after the video.
    const float before = boosters->dmgDiamonds->DurationLeft();
    boosters->TryBuyAdGoldBoost();
    Play(30);
    ads->Finish(true);
    game->Step();
    EXPECT_NEAR(boosters->dmgDiamonds->DurationLeft(), before, 0.2)
        << "the video's 30 s are given back";
    EXPECT_NEAR(boosters->earnAd->DurationLeft(), 300, 0.2)
        << "the booster bought with it starts whole";
}

TEST_F(BoosterTest, ABoosterDoesNotEndWhileAVideoIsOnScreen) {
    gm->SetDiamonds(50);
    boosters->TryBuyDiamondDmgBoost();
    // Leaves about 10 s, less than the 20 s the video is about to take, so the booster would run
    // out in the middle of it.
    Play(290);
    boosters->TryBuyAdGoldBoost();
    Play(20);
    EXPECT_TRUE(Running("dmg_diamond"));
    ads->Finish(false);
    game->Step();
    EXPECT_TRUE(Running("dmg_diamond")) << "the video's 20 s moved its end";
    // The 10 s left before the video still count after it, so 11 s are enough to end the booster.
    Play(11);
    EXPECT_FALSE(Running("dmg_diamond"));
}

TEST_F(BoosterTest, TheFreeOfferComesEveryTwoMinutesAndItsArrowsFall) {
    CountingVolleys volleys;
    boosters->volleySource = &volleys;
    Play(119);
    EXPECT_FALSE(boosters->FreeOfferShown());
    Play(2);
    ASSERT_TRUE(boosters->FreeOfferShown());
    EXPECT_EQ(sounds.back(), "free_boost_avalible");
    Play(8);
    EXPECT_FALSE(boosters->FreeOfferShown()) << "an ignored offer goes after 8 s";

    // The next offer is timed from when the last one appeared, not from when it went. That puts it
    // at 240 s, and 119 + 2 + 8 + 113 = 242 falls within its 8 s on screen.
    Play(113);
    ASSERT_TRUE(boosters->FreeOfferShown());
    boosters->TryClaimFreeBoost();
    EXPECT_FALSE(boosters->FreeOfferShown());
    ASSERT_TRUE(Running("free_dmg"));
    const float waiting = boosters->timeToBoost;
    Play(31);
    EXPECT_FALSE(Running("free_dmg"));
    EXPECT_NEAR(volleys.fired, 180, 6) << "six volleys a second for 30 s";
    // Of the 31 s played, only the one after the arrows ended may come off the countdown.
    EXPECT_GT(boosters->timeToBoost, waiting - 1.2f) << "no offer counts down while arrows fall";
    // The counter is a local that dies before TearDown closes the game, so the manager must let go
    // of it here.
    boosters->volleySource = nullptr;
}

TEST_F(BoosterTest, TheFirstSpeedBoosterAfterTheTutorialIsFree) {
    // With no diamonds at all, only the free offer can explain a running booster. The flag must
    // then be used up, so the next one costs its price.
    gm->SetDiamonds(0);
    boosters->OneFreeBoost = true;
    boosters->TryBuyDiamondSpeedBoost();
    EXPECT_TRUE(Running("speed_diamond"));
    EXPECT_FALSE(boosters->OneFreeBoost);
}

}  // namespace
}  // namespace km
