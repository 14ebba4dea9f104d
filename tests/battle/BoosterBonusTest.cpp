// The two booster bonuses the battle reads: hero damage takes the boosters that are exactly
// damage boosters; gold income takes every gold booster, classes derived from it included.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"

namespace km::test {
namespace {

// A gold booster of its own class, as the 48-hour one could be written.
class LongGoldBooster : public GoldBooster {
public:
    using GoldBooster::GoldBooster;
};
class StrongDamageBooster : public DamageBooster {
public:
    using DamageBooster::DamageBooster;
};

struct BonusCase {
    const char* name;
    std::vector<std::shared_ptr<Booster>> active;
    float damage;
    float gold;
};

TEST(BoosterBonusTest, DamageTakesExactlyItsKindGoldTakesEveryGoldBooster) {
    FreshGameGlobals fresh;
    HeadlessGame game{{}};
    auto* boosters = game.scene().CreateObject("Boosters")->AddComponent<BoosterManager>();
    const std::vector<BonusCase> cases = {
        {"none", {}, 1, 1},
        {"one of each kind",
         {std::make_shared<GoldBooster>("gold_ad", 2), std::make_shared<DamageBooster>("dmg_ad", 1.5f),
          std::make_shared<SpeedBooster>("speed_ad", 2), std::make_shared<ArrowBooster>("free_dmg", 6)},
         1.5f,
         2},
        {"a derived gold booster counts with the others",
         {std::make_shared<GoldBooster>("gold_ad", 2), std::make_shared<LongGoldBooster>("gold_long", 1.5f)},
         1,
         3},
        {"a derived damage booster is another kind",
         {std::make_shared<DamageBooster>("dmg_ad", 1.5f), std::make_shared<StrongDamageBooster>("strong", 4)},
         1.5f,
         1},
        {"an empty slot is skipped", {nullptr, std::make_shared<LongGoldBooster>("gold_long", 1.5f)}, 1, 1.5f},
    };
    for (const BonusCase& c : cases) {
        SCOPED_TRACE(c.name);
        boosters->activeBoosters = c.active;
        EXPECT_FLOAT_EQ(boosters->CurentDamageBonus(), c.damage);
        EXPECT_FLOAT_EQ(boosters->GoldIncomeBonus(), c.gold);
    }
}

}  // namespace
}  // namespace km::test
