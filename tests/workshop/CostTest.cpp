#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "EconomyWorld.h"
#include "workshop/Cost.h"

namespace km {
namespace {

TEST(RoundHalfToEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double in;
        int32_t out;
    };
    // Values beyond the int32 range stop at its ends and NaN gives 0. The last case is a half just
    // below the upper end, which must still go to the even neighbour.
    const Case cases[] = {{2.5, 2},   {3.5, 4},   {0.5, 0},        {1.5, 2},          {-2.5, -2},
                          {-3.5, -4}, {7.49, 7},  {7.51, 8},       {-0.4, 0},         {1e12, INT32_MAX},
                          {-1e12, INT32_MIN},     {NAN, 0},        {2147483646.5, 2147483646}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfToEven(c.in), c.out) << c.in;
}

TEST(Growth, FactorsAtLevels) {
    EXPECT_EQ(Cost::NoGrowth()(7), 1.0);
    EXPECT_EQ(Cost::LinearGrowth(1)(2), 3.0);
    // Linear growth is 1 + step * level, here 1 + 0.5 * 4 = 3.
    EXPECT_EQ(Cost::LinearGrowth(0.5)(4), 3.0);
    EXPECT_EQ(Cost::ExponentialGrowth(2)(10), 1024.0);
    EXPECT_EQ(Cost::ExponentialGrowth(2)(0), 1.0);
}

using CostTest = test::EconomyWorld;

TEST_F(CostTest, GoldPriceGrowsByTheCostExponentTakenWhenBuilt) {
    SCCost cost(100);
    // The exponent is a float widened to double, slightly above 1.2. Level 2 is thus not exactly
    // 144, hence the tolerance below.
    const double e = static_cast<double>(1.2f);
    EXPECT_EQ(cost.CostAtLevel(0), 100);
    EXPECT_DOUBLE_EQ(cost.CostAtLevel(1), 100 * e);
    EXPECT_DOUBLE_EQ(cost.CostAtLevel(2), 100 * e * e);
    EXPECT_NEAR(cost.CostAtLevel(2), 144, 1e-4);
    gm->costExponent = 2;
    EXPECT_DOUBLE_EQ(cost.CostAtLevel(1), 100 * e) << "a built cost keeps its growth";
    EXPECT_EQ(SCCost(100).CostAtLevel(1), 200);
    EXPECT_EQ(cost.DisplayString(2), "<sprite=0> 144");
}

TEST_F(CostTest, ExactGoldIsShownUnaffordableYetPays) {
    SCCost cost(100, Cost::NoGrowth());
    gm->SetGold(100);
    // Showing needs more gold than the price; paying accepts an equal amount.
    EXPECT_FALSE(cost.CanPay(0));
    std::optional<bool> paid;
    cost.TryPay([&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, true);
    EXPECT_EQ(gm->Gold(), 0);
    cost.TryPay([&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, false);
    gm->SetGold(100.5);
    EXPECT_TRUE(cost.CanPay(0));
}

TEST_F(CostTest, GoldRefundIsExactEvenWithAGoldBooster) {
    boosters->activeBoosters.push_back(std::make_shared<GoldBooster>("gold_ad", 2));
    SCCost cost(50, Cost::LinearGrowth(1));
    gm->SetGold(10);
    double sumBefore = gm->SumGold();
    // Level 1 costs 50 * 2 = 100, so 10 becomes 110; a doubled refund would give 210.
    cost.Refund(1);
    EXPECT_EQ(gm->Gold(), 110);
    EXPECT_EQ(gm->SumGold(), sumBefore) << "a refund is not income";
}

TEST_F(CostTest, DiamondPriceRoundsHalvesToEvenAndPaysOrRefuses) {
    RCCost cost(5, "x");
    // Growth left out means one more base price per level: 5 * 3 = 15.
    EXPECT_EQ(cost.CostAtLevel(2), 15);
    cost.AddMultipler([](double p) { return p * 0.5; });
    EXPECT_EQ(cost.CostAtLevel(2), 8) << "7.5 rounds to 8";
    EXPECT_EQ(cost.CostAtLevel(0), 2) << "2.5 rounds to 2";
    EXPECT_EQ(cost.DisplayString(2), "<sprite=1> 8");
    EXPECT_TRUE(cost.CanPay(0)) << "diamond prices are always offered";

    std::optional<bool> paid;
    cost.TryPay(2, [&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, false);
    gm->SetDiamonds(8);
    cost.TryPay(2, [&](bool ok) { paid = ok; });
    EXPECT_EQ(paid, true);
    EXPECT_EQ(gm->Diamonds(), 0);
    cost.Refund(2);
    EXPECT_EQ(gm->Diamonds(), 8);
}

TEST_F(CostTest, MultipliersApplyInTheOrderAdded) {
    RCCost cost(10, "x", Cost::NoGrowth());
    // (10 + 1) * 3 = 33; the other order would give 31.
    cost.AddMultipler([](double p) { return p + 1; }).AddMultipler([](double p) { return p * 3; });
    EXPECT_EQ(cost.CostAtLevel(0), 33);
}

TEST_F(CostTest, VideoPriceCountsWatchedVideosAndOnlyTheLastOnePays) {
    AdsCost cost("ads_price", "superhero_powerup", 3);
    std::vector<bool> results;
    auto record = [&](bool ok) { results.push_back(ok); };
    EXPECT_EQ(cost.DisplayString(0), "<sprite=2> 0/3");
    cost.TryPay(record);
    ads->Finish(true);
    EXPECT_EQ(cost.DisplayString(0), "<sprite=2> 1/3");
    cost.TryPay(record);
    // An abandoned video answers false, just like a full one that is not the last, so only the
    // counter tells them apart.
    ads->Finish(false);  // not to the end: counts nothing
    EXPECT_EQ(cost.DisplayString(0), "<sprite=2> 1/3");
    cost.TryPay(record);
    ads->Finish(true);
    EXPECT_EQ(cost.DisplayString(0), "<sprite=2> 2/3");
    cost.TryPay(record);
    ads->Finish(true);
    EXPECT_EQ(cost.DisplayString(0), "<sprite=2> 0/3");
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(SaveHandler::GetSavedInt("ads_price", -1), 0);
    EXPECT_EQ(ads->shown, (std::vector<std::string>(4, "superhero_powerup")));
}

TEST_F(CostTest, VideoPriceRefusesWhileAVideoRunsAndCallsNothingWhenRefused) {
    AdsCost cost("ads_price", "x", 2);
    std::vector<bool> results;
    cost.TryPay([&](bool ok) { results.push_back(ok); });
    cost.TryPay([&](bool ok) { results.push_back(ok); });
    // This false belongs to the second request; the first is answered at Finish, also with false,
    // as one of two videos is seen.
    EXPECT_EQ(results, std::vector<bool>{false}) << "a second request while one runs answers false at once";
    ads->Finish(true);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));

    ads->available = false;
    cost.TryPay([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results.size(), 2u) << "a refused request calls nothing";
    EXPECT_EQ(cost.Current(), 1);
}

TEST_F(CostTest, VideoPriceLoweredWhileCountingStillPays) {
    AdsCost cost("ads_price", "x", 4, Cost::NoGrowth());
    // The count of 3 already exceeds the lowered price of 2. The next video makes it 4, so
    // reaching or passing the price must pay, not only meeting it exactly.
    cost.SetCurrent(3);
    cost.AddMultipler([](double p) { return p / 2; });  // now 2 videos
    std::optional<bool> paid;
    cost.TryPay([&](bool ok) { paid = ok; });
    ads->Finish(true);
    EXPECT_EQ(paid, true);
    EXPECT_EQ(cost.Current(), 0);
}

}  // namespace
}  // namespace km
