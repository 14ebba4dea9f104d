/*
 * Exercises the ways a piece of content can be unlocked: a stored flag, a payment, watched videos,
 * a level, and a combination of these. The fixture's world supplies the currency, the player's
 * level and a controllable ad source, and each test changes these between calls to TryUnlock.
 * Outcomes arrive through a callback, which may run during the call or later when a video
 * finishes. Progress is read back both through the methods and from the save store, under the name
 * given to the constructor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "EconomyWorld.h"
#include "workshop/UnlockMethod.h"

namespace km {
namespace {

using UnlockTest = test::EconomyWorld;

// A saved flag that shows a fixed label, like the content-specific kinds built on it.
class FlagUnlock : public SavedUnlock {
public:
    using SavedUnlock::SavedUnlock;
    std::string DisplayString() const override { return "flag"; }
};

// Two objects are built on one name, and only the first is unlocked. The second reads unlocked as
// well because the state lives in the store under "hero_3" and not in the object.
TEST_F(UnlockTest, SavedFlagIsUnlockedOnlyByTheValueOne) {
    FlagUnlock a("hero_3"), b("hero_3");
    EXPECT_FALSE(a.IsUnlocked());
    // A stored 2 tells a comparison with one from a mere test for non-zero.
    SaveHandler::SetInt("hero_3", 2, false);
    EXPECT_FALSE(a.IsUnlocked()) << "any other stored value is locked";
    std::optional<bool> result;
    a.TryUnlock([&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    EXPECT_TRUE(b.IsUnlocked()) << "the same name shares the progress";
}

TEST_F(UnlockTest, CostUnlockStoresTheFlagOnlyWhenPaid) {
    CostUnlock unlock("powerup_1", std::make_shared<RCCost>(50, "powerup", Cost::NoGrowth()));
    EXPECT_TRUE(unlock.CanUnlock());
    EXPECT_EQ(unlock.DisplayString(), "<sprite=1> 50");
    std::optional<bool> result;
    unlock.TryUnlock([&](bool ok) { result = ok; });
    // No diamonds have been set yet, so the price of 50 cannot be met; the callback still runs,
    // with false, and no flag is stored.
    EXPECT_EQ(result, false);
    EXPECT_FALSE(unlock.IsUnlocked());
    gm->SetDiamonds(50);
    unlock.TryUnlock([&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    EXPECT_TRUE(unlock.IsUnlocked());
    EXPECT_EQ(gm->Diamonds(), 0);

    // Exactly the gold price: shown as not unlockable, yet the payment goes through.
    CostUnlock gold("workshop_2_bought", std::make_shared<SCCost>(100, Cost::NoGrowth()));
    gm->SetGold(100);
    EXPECT_FALSE(gold.CanUnlock());
    gold.Unlock();
    EXPECT_TRUE(gold.IsUnlocked());
    EXPECT_EQ(gm->Gold(), 0);
}

// Three videos are started against a requirement of 2. The unfinished one leaves the count at 0,
// the next makes it 1 and still reports false, and the last makes it 2, which stores the flag and
// reports true.
TEST_F(UnlockTest, VideoUnlockCountsUnderItsOwnKeyAndUnlocksAtTheRequirement) {
    AdsUnlock unlock("N", "unlocked_powerup", 2);
    EXPECT_EQ(unlock.DisplayString(), "<sprite=2>0/2");
    std::vector<bool> results;
    auto record = [&](bool ok) { results.push_back(ok); };
    unlock.TryUnlock(record);
    ads->Finish(false);
    unlock.TryUnlock(record);
    ads->Finish(true);
    // The default of -1 differs from a stored 0, so a missing key would show up here.
    EXPECT_EQ(SaveHandler::GetSavedInt("N_ads", -1), 1);
    EXPECT_EQ(unlock.DisplayString(), "<sprite=2>1/2");
    EXPECT_FALSE(unlock.IsUnlocked());
    unlock.TryUnlock(record);
    ads->Finish(true);
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(SaveHandler::GetSavedInt("N", 0), 1);
    EXPECT_EQ(unlock.Watched(), 2) << "the count is not reset";
    EXPECT_EQ(ads->shown, (std::vector<std::string>(3, "unlocked_powerup")));

    // The function changes the requirement and not the progress: 2 needed becomes 2 * 3 = 6, while
    // the 2 videos already watched stay.
    unlock.AddMultipler([](int32_t n) { return n * 3; });
    EXPECT_EQ(unlock.DisplayString(), "<sprite=2>2/6");
}

TEST_F(UnlockTest, VideoUnlockRefusesWhileAVideoRunsAndCallsNothingWhenRefused) {
    AdsUnlock unlock("N", "x", 1);
    std::vector<bool> results;
    unlock.TryUnlock([&](bool ok) { results.push_back(ok); });
    // The first call is still waiting for its video, so this one is answered false at once. The
    // first callback is kept and gets its true when the video finishes.
    unlock.TryUnlock([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{false});
    ads->Finish(true);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    // With no video available the callback is not run at all, so a caller cannot count on an
    // answer; the list stays at its 2 earlier results.
    ads->available = false;
    AdsUnlock other("M", "x", 1);
    other.TryUnlock([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(UnlockTest, AnyOfSeveralShowsAllAndFollowsTheLevel) {
    auto level = std::make_shared<LevelUnlock>(10);
    auto diamonds = std::make_shared<CostUnlock>("p_dia", std::make_shared<RCCost>(50, "powerup", Cost::NoGrowth()));
    auto videos = std::make_shared<AdsUnlock>("p_ads", "unlocked_powerup", 3);
    // Null entries are dropped on construction: of six entries three remain, in the order given,
    // which is also the order of the label's parts.
    MultipleUnlock unlock({nullptr, level, nullptr, diamonds, videos, nullptr});
    EXPECT_EQ(unlock.methods.size(), 3u);
    EXPECT_EQ(unlock.DisplayString(), "LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3");
    EXPECT_FALSE(unlock.IsUnlocked());
    gm->SetLevel(10);
    EXPECT_TRUE(unlock.IsUnlocked()) << "the level alone unlocks";

    EXPECT_EQ(unlock.GetUnlockBy<LevelUnlock>(), level);
    EXPECT_EQ(unlock.GetUnlockBy<AdsUnlock>(), videos);
    EXPECT_EQ(unlock.GetUnlockBy<SavedUnlock>(), diamonds) << "the first member derived from the asked class";
    MultipleUnlock levelsOnly({level});
    EXPECT_EQ(levelsOnly.GetUnlockBy<CostUnlock>(), nullptr);
}

// Both the diamond and the video member could act here, so their order decides: the diamonds are
// spent and no video is shown.
TEST_F(UnlockTest, AnyOfSeveralHandsTryUnlockToTheFirstThatCan) {
    auto level = std::make_shared<LevelUnlock>(10);
    auto diamonds = std::make_shared<CostUnlock>("p_dia", std::make_shared<RCCost>(50, "powerup", Cost::NoGrowth()));
    auto videos = std::make_shared<AdsUnlock>("p_ads", "unlocked_powerup", 1);
    MultipleUnlock unlock({level, diamonds, videos});
    gm->SetDiamonds(50);
    std::optional<bool> result;
    unlock.TryUnlock([&](bool ok) { result = ok; });
    EXPECT_EQ(result, true);
    EXPECT_TRUE(diamonds->IsUnlocked()) << "the level member never can; the diamond member can";
    EXPECT_TRUE(ads->shown.empty());

    MultipleUnlock none({level});
    // Cleared so that the false below must come from this call and cannot be left over from the
    // one before.
    result.reset();
    none.TryUnlock([&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_FALSE(LevelUnlock(1).CanUnlock());
}

}  // namespace
}  // namespace km
