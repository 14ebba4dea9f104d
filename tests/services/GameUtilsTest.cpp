#include <gtest/gtest.h>

#include <optional>

#include "StandInAdManager.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "services/GameUtils.h"

namespace km {
namespace {

class DisplayAdTest : public ::testing::Test {
protected:
    void SetUp() override { GameUtils::ResetState(); }
    void TearDown() override { GameUtils::ResetState(); }
    HeadlessGame game{{}};
    std::optional<bool> result;
    std::function<void(bool)> Record() {
        return [this](bool r) { result = r; };
    }
    test::StandInAdManager* MakeAds() {
        return game.scene().CreateObject("Ads")->AddComponent<test::StandInAdManager>();
    }
};

TEST_F(DisplayAdTest, WithoutAnAdManagerTheRequestIsRefusedWithoutCallback) {
    GameUtils::DisplayAd("levelup", Record());
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(GameUtils::IsWatchingAd());

    test::StandInAdManager* ads = MakeAds();
    game.scene().DestroyImmediate(ads->gameObject());
    GameUtils::DisplayAd("levelup", Record());
    EXPECT_FALSE(result.has_value()) << "a destroyed ad manager no longer counts";
}

TEST_F(DisplayAdTest, RunningVideoBlocksOthersUntilItsOutcomeArrives) {
    test::StandInAdManager* ads = MakeAds();
    GameUtils::DisplayAd("tax", Record());
    EXPECT_TRUE(GameUtils::IsWatchingAd());
    std::optional<bool> second;
    GameUtils::DisplayAd("levelup", [&](bool r) { second = r; });
    EXPECT_EQ(ads->shown, std::vector<std::string>{"tax"}) << "the second request is ignored";
    ads->Finish(false);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(second.has_value());
    EXPECT_FALSE(GameUtils::IsWatchingAd());

    GameUtils::DisplayAd("levelup", Record());
    ads->Finish(true);
    EXPECT_EQ(result, true);
}

TEST_F(DisplayAdTest, NoVideoAvailableRefusesWithoutCallback) {
    test::StandInAdManager* ads = MakeAds();
    ads->available = false;
    GameUtils::DisplayAd("tax", Record());
    EXPECT_TRUE(ads->shown.empty());
    EXPECT_FALSE(GameUtils::IsWatchingAd());
    EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace km
