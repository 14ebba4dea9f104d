#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "EconomyWorld.h"
#include "workshop/Cost.h"
#include "workshop/NumberTexts.h"

namespace km {
namespace {

// Prints the sign too, so a text made for 0 cannot pass for one made for -0.
std::string Signed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.3f", v);
    return buf;
}

TEST(NumberTexts, RemakesOnlyForANumberNotRemembered) {
    NumberTexts<2> texts;
    int made = 0;
    auto get = [&](double v) {
        return texts.Get(v, [&](double x) {
            ++made;
            return Signed(x);
        });
    };
    struct Step {
        double value;
        const char* text;
        int madeSoFar;
    };
    // Two numbers alternating (this level's and the next one's) are made once each; a third
    // pushes out the oldest; 0 and -0 are different numbers.
    const Step steps[] = {{1.5, "+1.500", 1}, {2.5, "+2.500", 2}, {1.5, "+1.500", 2}, {2.5, "+2.500", 2},
                          {3.5, "+3.500", 3}, {2.5, "+2.500", 3}, {1.5, "+1.500", 4}, {0.0, "+0.000", 5},
                          {-0.0, "-0.000", 6}, {0.0, "+0.000", 6}};
    for (const Step& s : steps) {
        EXPECT_EQ(get(s.value), s.text) << s.value;
        EXPECT_EQ(made, s.madeSoFar) << "after " << s.value;
    }
}

TEST(FilledText, FillsAgainWhenPatternNumberOrWordChanges) {
    FilledText text;
    int made = 0;
    std::string pattern = "Stage {0}";
    auto get = [&](uint64_t number, std::string_view word) {
        return text.Get(pattern, number, word, [&] {
            ++made;
            return pattern + "|" + std::to_string(number) + "|" + std::string(word);
        });
    };
    EXPECT_EQ(get(1, "a"), "Stage {0}|1|a");
    EXPECT_EQ(get(1, "a"), "Stage {0}|1|a");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(get(2, "a"), "Stage {0}|2|a");
    EXPECT_EQ(get(2, "b"), "Stage {0}|2|b");
    pattern = "Level {0}";
    EXPECT_EQ(get(2, "b"), "Level {0}|2|b");
    EXPECT_EQ(made, 4);
    EXPECT_NE(FilledText::Pack(1, 2), FilledText::Pack(2, 1));
    EXPECT_NE(FilledText::Pack(-1, 0), FilledText::Pack(0, -1));
}

using CostLabelTest = test::EconomyWorld;

// The labels are remembered by price, not by level: a multiplier that changes (a remote
// setting, a booster) must show at once.
TEST_F(CostLabelTest, FollowsAPriceThatChangesAtTheSameLevel) {
    double factor = 1;
    SCCost gold(100, Cost::NoGrowth());
    gold.AddMultipler([&](double x) { return x * factor; });
    RCCost diamonds(5, "test", Cost::NoGrowth());
    diamonds.AddMultipler([&](double x) { return x * factor; });
    EXPECT_EQ(gold.DisplayString(0), "<sprite=0> 100");
    EXPECT_EQ(diamonds.DisplayString(0), "<sprite=1> 5");
    factor = 3;
    EXPECT_EQ(gold.DisplayString(0), "<sprite=0> 300");
    EXPECT_EQ(diamonds.DisplayString(0), "<sprite=1> 15");
    factor = 1;
    EXPECT_EQ(gold.DisplayString(0), "<sprite=0> 100");
    EXPECT_EQ(diamonds.DisplayString(0), "<sprite=1> 5");
}

}  // namespace
}  // namespace km
