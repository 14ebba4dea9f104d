// The four premium upgrades: prices, maximums, the effect texts and what the battle reads.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "battle/PremiumStats.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "core/Wrappers.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/Cost.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"
#include "workshop/PremiumUpgrades.h"

namespace km {
namespace {

class PremiumUpgradesTest : public ::testing::Test {
protected:
    // Declared before the game, so the globals and the save folder are destroyed after it.
    test::FreshGameGlobals globals;
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    GameManager* gm = nullptr;

    // The tests reach the upgrades through the static members of PremiumUpgrades, so the component
    // is created in the boot scene and the game stepped once before any of them is read.
    PremiumUpgradesTest() {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            gm = s.CreateObject("Game")->AddComponent<GameManager>();
            s.CreateObject("Premium")->AddComponent<PremiumUpgrades>();
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
    }
    ~PremiumUpgradesTest() override { game.reset(); }

    // The cast is unchecked. It holds only while the stat's cost is an RCCost, as it is for the
    // upgrades tested here.
    static int Price(const LevelableStat& stat, int level) {
        return static_cast<const RCCost&>(*stat.LevelCost).CostAtLevel(level);
    }
};

TEST_F(PremiumUpgradesTest, PricesGrowByATenthOfTheBasePricePerLevel) {
    for (const auto* stat : {&PremiumUpgrades::heroCooldown, &PremiumUpgrades::powerupCooldown,
                             &PremiumUpgrades::coinAmount, &PremiumUpgrades::battleSpeed}) {
        ASSERT_TRUE(*stat);
        SCOPED_TRACE((*stat)->DisplayName);
        EXPECT_EQ((*stat)->MaxLevel, 50);
        EXPECT_EQ(Price(**stat, 0), 10);
        EXPECT_EQ(Price(**stat, 1), 11);
        // Level 49 is the last one that can be bought from: 10 + 49 x 1 = 59.
        EXPECT_EQ(Price(**stat, 49), 59);
    }
    // The cost reads the configured value when asked, so stats that already exist follow the
    // change. A base of 15 puts level 1 right on the half, 15 + 1.5 = 16.5, where the rounding
    // decides.
    RemoteConfig::priceMultipler.SetValue(15);
    EXPECT_EQ(Price(*PremiumUpgrades::battleSpeed, 0), 15);
    EXPECT_EQ(Price(*PremiumUpgrades::battleSpeed, 1), 17)
        << "the single-precision tenth rounds 16.5 up";
}

TEST_F(PremiumUpgradesTest, BuyingSpendsDiamondsAndStopsAtTheMaximum) {
    GameObject* row = game->scene().CreateObject("Row");
    auto* display = row->AddComponent<LevelableStatDisplay>();
    display->stat = PremiumUpgrades::powerupCooldown;

    // One diamond below the first price, so the attempt must change nothing.
    gm->SetDiamonds(9);
    display->TryLevelUp();
    EXPECT_EQ(PremiumUpgrades::powerupCooldown->Level(), 0) << "too few diamonds";
    // Pays for two levels exactly, 10 + 11 = 21. A wrong second price would leave a remainder or
    // stop at level 1.
    gm->SetDiamonds(21);
    display->TryLevelUp();
    display->TryLevelUp();
    EXPECT_EQ(PremiumUpgrades::powerupCooldown->Level(), 2);
    EXPECT_EQ(gm->Diamonds(), 0);
    EXPECT_EQ(SaveHandler::GetSavedInt("powerupCooldown", -1), 2);

    // SetLevel skips the payment. With diamonds to spare, only the maximum can refuse the next
    // purchase, and it must not take any.
    PremiumUpgrades::powerupCooldown->SetLevel(50);
    gm->SetDiamonds(1000);
    display->TryLevelUp();
    EXPECT_EQ(PremiumUpgrades::powerupCooldown->Level(), 50);
    EXPECT_EQ(gm->Diamonds(), 1000);
    EXPECT_EQ(PremiumUpgrades::powerupCooldown->Effect(50), "1:10");
    EXPECT_FLOAT_EQ(PremiumStats::PowerupCooldownSeconds(), 70);
}

TEST_F(PremiumUpgradesTest, EffectsAtTheirLevels) {
    struct Case {
        const std::shared_ptr<LevelableStat>& stat;
        int level;
        const char* effect;
    };
    // The hero cooldown starts at 300 s and loses 2 s per level: level 10 gives 280 s, or 4:40,
    // and level 50 gives 200 s, or 3:20.
    const Case cases[] = {
        {PremiumUpgrades::heroCooldown, 0, "5:00"},  {PremiumUpgrades::heroCooldown, 10, "4:40"},
        {PremiumUpgrades::heroCooldown, 50, "3:20"}, {PremiumUpgrades::powerupCooldown, 0, "2:00"},
        {PremiumUpgrades::coinAmount, 0, "0%"},      {PremiumUpgrades::coinAmount, 50, "50%"},
        {PremiumUpgrades::battleSpeed, 25, "25%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stat->Effect(c.level), c.effect) << c.stat->DisplayName << " " << c.level;
    // Effect describes any level passed to it, while PremiumStats reads the level actually held,
    // so that one has to be set first.
    PremiumUpgrades::heroCooldown->SetLevel(50);
    EXPECT_FLOAT_EQ(PremiumStats::HeroCooldownSeconds(), 200);
}

TEST_F(PremiumUpgradesTest, BattleSpeedActsWithTheSpeedBoosterOnEveryCombatant) {
    // The hook changes the wrapped value in place. Starting from 1, what comes out is the factor
    // itself.
    auto factor = [](StatusEffect::EffectHook hook) {
        FloatWrapper speed{1};
        PremiumStats::battleSpeedEffect()->SpeedHook(hook)(speed);
        return speed.value;
    };
    PremiumUpgrades::battleSpeed->SetLevel(25);
    for (auto hook :
         {StatusEffect::EffectHook::ModifySpeed, StatusEffect::EffectHook::ModifyAttackSpeed}) {
        // The upgrade and the game's timescale multiply: 1.5 x 2 = 3.0, where adding the two gains
        // would give 2.5.
        gm->timescale = 1;
        EXPECT_FLOAT_EQ(factor(hook), 1.5f);
        gm->timescale = 2;
        EXPECT_FLOAT_EQ(factor(hook), 3.0f);
    }
}

TEST_F(PremiumUpgradesTest, ADamagedLevelReadsWithinRange) {
    // Written directly to the save, past the checks of a purchase. Too high a level counts as 50,
    // which gives 300 - 100 = 200 s, and a negative one counts as 0.
    SaveHandler::SetInt("heroCooldown", 100000, false);
    SaveHandler::SetInt("battleSpeed", -7, false);
    EXPECT_FLOAT_EQ(PremiumStats::HeroCooldownSeconds(), 200) << "never a negative cooldown";
    EXPECT_EQ(PremiumStats::BattleSpeedLevel(), 0);
}

}  // namespace
}  // namespace km
