// A workshop's progression: its stored stats and prices, the rack slots its level opens, the
// prize for maxing it, the expected gold, unlocking and its free purchase, and its panel.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "WorkshopWorld.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "workshop/Cost.h"
#include "workshop/HeroSkinManager.h"
#include "workshop/ItemSlot.h"
#include "workshop/LevelableStat.h"
#include "workshop/SkinCards.h"
#include "workshop/StageTimer.h"

namespace km {
namespace {

// Adds helpers for setting and reading a workshop's levels, slots, prices and labels. The base
// class has booted the world but run no frame, so a test can still change the setup before it
// calls Open.
class WorkshopUpgradesTest : public test::WorkshopWorld {
protected:
    void Open() { Step(2); }
    // Spreads a total workshop level over its four stats.
    static void SetTotalLevel(HeroWorkshop* w, int total) {
        // Fills the stats in this order, up to 50 each: a total of 55 gives 50, 5, 0, 0, and 199
        // gives 50, 50, 50, 49. Stats left with nothing are set to 0 explicitly, so an earlier,
        // higher total does not linger. A total above 200 loses the excess.
        for (auto* s : {&w->speedLevel, &w->damageLevel, &w->critLevel, &w->healthLevel}) {
            int l = std::min(50, total);
            (*s)->SetLevel(l);
            total -= l;
        }
    }
    static int OpenSlots(HeroWorkshop* w) {
        int n = 0;
        for (auto& s : w->slots) n += s->Locked() ? 0 : 1;
        return n;
    }
    // Gives -1 when the stat's cost is not an SCCost, so a wrong cost type fails the price
    // comparison instead of dereferencing null.
    static double Price(const std::shared_ptr<LevelableStat>& stat, int level) {
        auto cost = std::dynamic_pointer_cast<SCCost>(stat->LevelCost);
        return cost ? cost->CostAtLevel(level) : -1;
    }
    static std::string Label(const Ref<Text>& t) { return t.Get() ? t->text() : "(none)"; }
};

TEST_F(WorkshopUpgradesTest, StatsAreStoredUnderTheLocationAndWorkshopPrefix) {
    Open();
    HeroWorkshop* w = workshop(2);
    // The prefix joins location 0 and workshop 2; each stat adds its own ending, such as "dmg" or
    // "unlock".
    EXPECT_EQ(w->SavePrefix(), "loc_0_2_");
    w->damageLevel->SetLevel(3);
    w->Bought->SetLevel(1);
    for (const char* key : {"loc_0_2_dmg", "loc_0_2_unlock"})
        EXPECT_TRUE(SaveHandler::IntKeyExists(key)) << key;
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_0_2_dmg", 0), 3);

    HeroWorkshop* first = workshop(0);
    EXPECT_EQ(first->Bought->Level(), 1) << "the workshop unlocking at level 0 starts bought";
    EXPECT_TRUE(first->fullyWorking);
    EXPECT_FALSE(SaveHandler::IntKeyExists("loc_0_0_unlock")) << "nothing stored for that";
    EXPECT_EQ(first->speedLevel->Effect(0), "x1.60");
    EXPECT_EQ(first->critLevel->Effect(3), "1.5%");
}

TEST_F(WorkshopUpgradesTest, ConnectingGivesTheNamedSkinOrAFreeOneAndMarksItUsed) {
    // The skin list and the wanted name have to be changed before the location opens, because the
    // workshops take their skins then. Fresh leaves the world booted on an empty save with no
    // frame run.
    Fresh();
    HeroSkinManager* skins = HeroSkinManager::Instance();
    ASSERT_NE(skins, nullptr);
    // Skin ids count within a class from 0, so the knight appended at the end gets the old number
    // of knights as its id: with 4 knights present, ids 0 to 3 are taken and the new one is 4.
    int knights = 0;
    for (const HeroSkinManager::HeroSkin& k : skins->heroSkins)
        knights += k.skinClass == HeroSkinManager::HeroSkinClass::Knight ? 1 : 0;
    HeroSkinManager::HeroSkin extra = skins->heroSkins.front();  // one more knight look
    extra.heroPrefab = "battle/heroes/archer";                   // shown as "Archer"
    skins->heroSkins.push_back(extra);
    heroes()->workshopInfo[0]._initialSkin = "Archer";
    Open();
    HeroWorkshop* w = workshop(0);
    EXPECT_EQ(w->info.SkinId(), knights) << "the skin whose hero is named as asked";
    EXPECT_EQ(SaveHandler::GetSavedInt("workshop_0_skin", -1), knights);
    EXPECT_EQ(SaveHandler::GetSavedInt("skin_Knight_" + std::to_string(knights), 0), 1);
    EXPECT_EQ(Label(w->nameDisplay), "1. Archer");
    // With no look named, a free archer look is given and marked used.
    const int archer = workshop(1)->info.SkinId();
    ASSERT_NE(skins->Find(HeroSkinManager::HeroSkinClass::Archer, archer), nullptr);
    EXPECT_EQ(SaveHandler::GetSavedInt("skin_Archer_" + std::to_string(archer), 0), 1);
}

TEST_F(WorkshopUpgradesTest, UpgradePricesGrowFromTheUnlockLevel) {
    Open();
    struct Row {
        int workshop;
        int level;
        double price;
    };
    // Each unlock level multiplies the price by 1.15 five times, so level 5 gives 1.15 to the
    // power 25, about 32.92. The factor starts as a float and is then widened, so that its
    // rounding matches the expected prices.
    const double stage = std::pow(static_cast<double>(1.15f), 25);  // unlock level 5
    // Each stat level adds a fifth: 10, 12, 14.4. For the second workshop the same steps are
    // scaled by the stage factor, giving about 329 and 395. The tolerance is relative, since the
    // prices differ so much in size.
    for (Row r : {Row{0, 0, 10}, Row{0, 1, 12}, Row{0, 2, 14.4}, Row{1, 0, 10 * stage},
                  Row{1, 1, 12 * stage}}) {
        HeroWorkshop* w = workshop(r.workshop);
        for (auto* s : {&w->speedLevel, &w->damageLevel, &w->critLevel, &w->healthLevel})
            EXPECT_NEAR(Price(*s, r.level), r.price, r.price * 1e-5)
                << "workshop " << r.workshop << " level " << r.level << " " << (*s)->DisplayName;
    }
    EXPECT_NEAR(stage, 32.92, 0.01);
    EXPECT_EQ(Price(workshop(1)->Bought, 0), 0) << "buying is free";
}

TEST_F(WorkshopUpgradesTest, WeaponSlotsOpenAtTheirLevels) {
    Open();
    HeroWorkshop* w = workshop(0);
    // Pairs of total level and open slots, taken on both sides of each threshold: the second slot
    // opens at 5, the third at 25, the fourth at 55 and the fifth at 95. The last row is the
    // highest total, 4 * 50.
    const std::pair<int, int> table[] = {{0, 1},  {4, 1},  {5, 2},  {24, 2}, {25, 3},
                                         {54, 3}, {55, 4}, {94, 4}, {95, 5}, {200, 5}};
    for (auto [level, open] : table) {
        SetTotalLevel(w, level);
        EXPECT_EQ(w->Level(), level);
        EXPECT_EQ(OpenSlots(w), open) << "workshop level " << level;
    }
    // A workshop the player may not use yet keeps its whole rack closed.
    EXPECT_TRUE(workshop(1)->Locked());
    EXPECT_EQ(OpenSlots(workshop(1)), 0);
}

TEST_F(WorkshopUpgradesTest, MaxingOutPaysThePrizeOnce) {
    Open();
    HeroWorkshop* w = workshop(0);
    // One level short of the maximum of 200: health stands at 49 and the other three stats at 50.
    SetTotalLevel(w, 199);
    const int before = gm()->Diamonds();
    EXPECT_FALSE(w->IsMaxedOut());
    w->healthLevel->SetLevel(50);
    EXPECT_EQ(gm()->Diamonds(), before + 10) << "Stage_Diamond_Reward";
    // Setting a stat to the level it already has must not count as reaching the maximum again,
    // whether it is the stat that completed the workshop or another.
    w->healthLevel->SetLevel(50);
    w->speedLevel->SetLevel(50);
    EXPECT_EQ(gm()->Diamonds(), before + 10) << "no change, no second prize";
    EXPECT_TRUE(w->IsMaxedOut());
    // The panel shows the new state only after a frame has run.
    Step();
    EXPECT_EQ(Label(w->lvlUpButtonLabel), "MAX");
    EXPECT_FALSE(w->lvlUpButtonArrow->activeSelf());
}

TEST_F(WorkshopUpgradesTest, WorkingPanelShowsNameLevelAndDamagePerSecond) {
    gm()->SetGold(1000);
    Open();
    HeroWorkshop* w = workshop(0);
    // The workshop's level is the sum of its stats, so damage 2 and crit 1 are shown as "Level 3".
    w->damageLevel->SetLevel(2);
    w->critLevel->SetLevel(1);
    Step();
    // The first workshop's look is drawn from the knight skins, each with its own name.
    EXPECT_EQ(Label(w->nameDisplay), "1. " + w->HeroName());
    EXPECT_EQ(Label(w->levelDisplay), "Level 3");
    EXPECT_EQ(Label(w->costDisplay), Utils::FormatAmount(w->DPS(), 5, true) + " DpS");
    EXPECT_GT(w->DPS(), 0);
    EXPECT_EQ(Label(w->lvlUpButtonLabel), "<space=1em>upgrade");
    EXPECT_EQ(w->lvlUpButtonGraphics->State(), 1) << "an upgrade is affordable";
    EXPECT_EQ(w->graphics->State(), 1);
}

TEST_F(WorkshopUpgradesTest, UnlocksAtExactlyItsLevelAndIsBoughtFreeByATap) {
    Open();
    HeroWorkshop* w = workshop(1);  // unlock level 5
    struct Step_ {
        const char* name;
        int level;
        double gold;
        bool bought;
    };
    gm()->SetLevel(4);
    gm()->SetGold(100);
    Step();
    EXPECT_EQ(Label(w->nameDisplay), "2. Unlocks at level 5");
    EXPECT_EQ(w->graphics->State(), 3) << "the next workshop to become available";
    EXPECT_EQ(Label(w->levelProgressTM), "LEVEL 4/5");
    EXPECT_EQ(Label(w->unlocksAtLevelTM), "Unlock chest at level 5");
    EXPECT_EQ(workshop(2)->graphics->State(), 0);
    EXPECT_EQ(Label(w->lvlUpButtonLabel), "LOCKED");

    // The rows run in order on one workshop. The first two must leave it unbought, or the third
    // would prove nothing. The second shows that a player with no gold is refused although the
    // price is 0; the third succeeds with 1 gold and keeps it.
    for (Step_ s : {Step_{"a level short", 4, 100, false}, Step_{"no gold at all", 5, 0, false},
                    Step_{"at the level with some gold", 5, 1, true}}) {
        gm()->SetLevel(s.level);
        gm()->SetGold(s.gold);
        Step();
        w->OnHeroTap();
        EXPECT_EQ(w->Bought->Level() == 1, s.bought) << s.name;
    }
    EXPECT_EQ(gm()->Gold(), 1) << "no payment is taken";
    // The purchase deals the skin cards; the workshop works once a look is claimed.
    Step(40);
    ASSERT_NE(CardSelectorScreen::Instance(), nullptr);
    CardSelectorScreen::Instance()->Claim();
    EXPECT_TRUE(w->fullyWorking);
    Step();
    EXPECT_EQ(w->graphics->State(), 1);
    ASSERT_NE(w->smith.Get(), nullptr);
    EXPECT_TRUE(w->smith->activeInHierarchy());
    EXPECT_EQ(Label(w->nameDisplay), "2. " + w->HeroName());
}

// Level 5 is reached but nothing is tapped, so the panel stays in the state between locked (3) and
// working (1), with the smith and the weapon progress hidden.
TEST_F(WorkshopUpgradesTest, AvailableWorkshopInvitesTheTap) {
    Open();
    gm()->SetLevel(5);
    Step();
    HeroWorkshop* w = workshop(1);
    EXPECT_EQ(Label(w->nameDisplay), "Unlock now!");
    EXPECT_EQ(w->graphics->State(), 2);
    EXPECT_EQ(Label(w->lvlUpButtonLabel), "OPEN");
    EXPECT_FALSE(w->smith->activeSelf()) << "no smith before it is bought";
    EXPECT_FALSE(w->weaponProgress->gameObject()->activeSelf());
}

TEST_F(WorkshopUpgradesTest, WorkshopBeyondLevelThousandShowsNothing) {
    Open();
    HeroWorkshop* w = workshop(2);
    // One past the limit of 1000. The label text and the active smith set below are marks that a
    // normal panel refresh would overwrite, so finding both unchanged shows that the refresh was
    // skipped.
    w->info.unlockLevel = 1001;
    w->nameDisplay->SetText("untouched");
    w->smith->SetActive(true);
    Step();
    EXPECT_EQ(Label(w->nameDisplay), "untouched");
    EXPECT_TRUE(w->smith->activeSelf()) << "not even the hiding of the smith runs";
}

// A workshop adds gold from its unlock level up to ten levels later, both ends included: unlock
// level 5 covers 5 to 15. Level 12 therefore sums the workshops of 5 and 10, as the one of 0 ends
// at 10.
TEST_F(WorkshopUpgradesTest, ExpectedGoldCoversTenLevelsFromTheUnlockAndRefillsWithoutDoubling) {
    Open();  // without a map the location numbers its workshops (unlock levels 0, 5, 10) and fills
             // the table
    EXPECT_NEAR(GameManager::GoldOnLevel[12],
                HeroWorkshop::GoldOnLevel(5, 12) + HeroWorkshop::GoldOnLevel(10, 12), 1e-6);
    double f = static_cast<double>(1.15f);
    EXPECT_EQ(HeroWorkshop::GoldOnLevel(5, 4), 0);
    EXPECT_EQ(HeroWorkshop::GoldOnLevel(5, 16), 0);
    // Each level sums five successive powers of the factor, times 40: level 0 takes powers 0 to 4,
    // about 270, and level 1 takes powers 5 to 9, about 542.
    EXPECT_NEAR(HeroWorkshop::GoldOnLevel(0, 0), 40 * (1 + f + f * f + f * f * f + f * f * f * f),
                1e-9);
    EXPECT_NEAR(HeroWorkshop::GoldOnLevel(0, 1),
                40 * std::pow(f, 5) * (1 + f + f * f + f * f * f + f * f * f * f), 1e-6);
    EXPECT_GT(HeroWorkshop::GoldOnLevel(5, 15), 0);

    HeroWorkshop::FillExpectedGold({0, 5, 10});
    auto once = GameManager::GoldOnLevel;
    // The same list again: if the fill added to the table instead of replacing it, every covered
    // level would double.
    HeroWorkshop::FillExpectedGold({0, 5, 10});
    EXPECT_EQ(GameManager::GoldOnLevel, once) << "a second fill replaces the table";
    EXPECT_NEAR(once[5], HeroWorkshop::GoldOnLevel(0, 5) + HeroWorkshop::GoldOnLevel(5, 5), 1e-6);
    // The last workshop unlocks at 10 and ends at 20, so 21 is the first level without gold.
    EXPECT_EQ(once[21], 0);
}

}  // namespace
}  // namespace km
