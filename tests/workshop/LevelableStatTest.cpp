/*
 * Checks how a levelable stat and the row that sells it work together, on a headless game with a
 * store and a wallet. A press goes from the row's TryLevelUp to the stat's price, and once that is
 * paid the new level is both stored under the stat's save key and reported to a callback, which
 * the fixture collects in changes. Labels and button state are read after a game step, because the
 * row refreshes them there. The cases cover gold, diamond and video prices, the maximum level and
 * a row without a stat.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/audio/Audio.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EconomyWorld.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"

namespace km {
namespace {

class LevelableStatTest : public test::EconomyWorld {
protected:
    std::vector<std::pair<int, int>> changes;
    // The effect text is ten times the level, so level 49 reads 490%. Stats that live side by side
    // need save keys of their own, or they would share one stored level.
    std::shared_ptr<LevelableStat> Stat(std::shared_ptr<Cost> cost, int maxLevel, int baseLevel,
                                        std::string save = "workshop_0_speed") {
        return std::make_shared<LevelableStat>(
            "Speed", save, std::move(cost), [](int32_t l) { return std::to_string(l * 10) + "%"; }, maxLevel,
            [this](int32_t from, int32_t to) { changes.emplace_back(from, to); }, baseLevel);
    }
    LevelableStatDisplay* row = nullptr;
    GraphicsSwitch* button = nullptr;
    Text *name = nullptr, *effect = nullptr, *price = nullptr, *level = nullptr;
    void SetUp() override {
        EconomyWorld::SetUp();
        GameObject* g = game->scene().CreateObject("Row");
        auto label = [&](const char* n) { return game->scene().CreateObject(n, g)->AddComponent<Text>(); };
        name = label("Name");
        effect = label("Effect");
        price = label("Price");
        level = label("Level");
        button = game->scene().CreateObject("Buy", g)->AddComponent<GraphicsSwitch>();
        row = g->AddComponent<LevelableStatDisplay>();
        row->maxText = "MAX";  // what the content gives it
        row->buttonGraphics = button;
        row->nameDisplay = name;
        row->effectDisplay = effect;
        row->costDisplay = price;
        row->levelDisplay = level;
    }
};

TEST_F(LevelableStatTest, BaseLevelUntilStoredAndEveryWriteIsReported) {
    auto stat = Stat(std::make_shared<SCCost>(10, Cost::NoGrowth()), 50, 1);
    EXPECT_EQ(stat->Level(), 1);
    gm->SetGold(100);
    row->stat = stat;
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // where the built sounds are
    Audio::ClearHistory();
    row->TryLevelUp();
    EXPECT_EQ(stat->Level(), 2);
    ASSERT_FALSE(Audio::history().empty());
    EXPECT_EQ(Audio::history().back().name, "UpgradeButtonClick") << "a bought level clicks";
    EXPECT_EQ(SaveHandler::GetSavedInt("workshop_0_speed", 0), 2);
    // SetLevel takes no payment, so the gold stays at 100 - 10 = 90.
    stat->SetLevel(2);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}})) << "an equal write is reported too";
    EXPECT_EQ(gm->Gold(), 90);
}

TEST_F(LevelableStatTest, RowShowsPriceAndBothEffectsThenMaxes) {
    auto stat = Stat(std::make_shared<RCCost>(5, "stat", Cost::NoGrowth()), 50, 0);
    stat->SetLevel(49);
    gm->SetDiamonds(5);
    row->stat = stat;
    game->Step();
    EXPECT_EQ(name->text(), "Speed");
    EXPECT_EQ(effect->text(), "490% <color=green>> 500%");
    EXPECT_EQ(price->text(), "<sprite=1> 5");
    EXPECT_EQ(level->text(), "49/50");
    EXPECT_EQ(button->State(), 1);

    row->TryLevelUp();
    game->Step();
    EXPECT_TRUE(stat->IsMaxed());
    EXPECT_EQ(effect->text(), "500% (MAX)");
    EXPECT_EQ(price->text(), "MAX");
    EXPECT_EQ(level->text(), "50/50");
    EXPECT_EQ(button->State(), 0);

    // With 100 diamonds in hand the price cannot be what refuses, so the maximum must be.
    gm->SetDiamonds(100);
    row->TryLevelUp();
    EXPECT_EQ(stat->Level(), 50) << "a maxed stat buys nothing";
    EXPECT_EQ(gm->Diamonds(), 100);
    stat->SetLevel(60);  // a later, lower maximum than what the save holds
    row->TryLevelUp();
    EXPECT_EQ(stat->Level(), 60);
}

TEST_F(LevelableStatTest, ExactGoldShowsUnaffordableButBuys) {
    auto stat = Stat(std::make_shared<SCCost>(10, Cost::NoGrowth()), 5, 0);
    gm->SetGold(10);
    row->stat = stat;
    game->Step();
    // The button wants more gold than the price, while the payment accepts exactly the price: 10
    // gold against a price of 10 shows state 0 and still buys.
    EXPECT_EQ(button->State(), 0);
    EXPECT_FALSE(stat->CanLevel());
    row->TryLevelUp();
    EXPECT_EQ(stat->Level(), 1);
    EXPECT_EQ(gm->Gold(), 0);
    row->TryLevelUp();
    EXPECT_EQ(stat->Level(), 1) << "a refused payment leaves the level";
}

TEST_F(LevelableStatTest, VideoPricePaysTheStatShownWhenPressed) {
    auto first = Stat(std::make_shared<AdsCost>("first_ads", "x", 1, Cost::NoGrowth()), 5, 0, "first");
    auto second = Stat(std::make_shared<AdsCost>("second_ads", "x", 1, Cost::NoGrowth()), 5, 0, "second");
    row->stat = first;
    row->TryLevelUp();
    // The row changes to another stat while the video is still running. The press has to hold on
    // to the stat it was made for, or the payment would raise second.
    row->stat = second;
    ads->Finish(true);
    EXPECT_EQ(first->Level(), 1);
    EXPECT_EQ(second->Level(), 0);
}

TEST_F(LevelableStatTest, RowWithoutAStatShowsNothing) {
    game->Step();
    // With no stat set, both the refresh and a press must do nothing rather than reach through a
    // null pointer.
    row->TryLevelUp();
    EXPECT_TRUE(name->text().empty());
    EXPECT_EQ(button->State(), 0) << "the default state applied at creation";
}

}  // namespace
}  // namespace km
