/*
 * Checks when a request for a video is accepted, and which callback its outcome reaches. A request
 * goes through GameUtils to the ad manager living in the scene, which holds the completion until
 * the test finishes it or takes it away. One video may run at a time, and destroying its manager
 * ends it without an outcome. The fixture steps one frame before each test so that the connection
 * check is done, and most requests report into one shared result.
 */
#include <gtest/gtest.h>

#include <optional>

#include "StandInAdManager.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/Reachability.h"
#include "services/GameUtils.h"
#include "services/InternetConnectionChecker.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

class DisplayAdTest : public ::testing::Test {
protected:
    test::FreshGameGlobals fresh;
    HeadlessGame game{{}};
    // Three states matter: empty means no callback ran, while false and true are delivered
    // outcomes. A refused request must leave it empty, not false.
    std::optional<bool> result;
    // Requests need a connection checker; this one finds the internet at its first check.
    DisplayAdTest() {
        auto* checker =
            game.scene().CreateObject("Connection")->AddComponent<InternetConnectionChecker>();
        checker->UseReachability(std::make_unique<ScriptedReachability>());
        game.Step();
    }
    // Each callback writes to the same member, so a test that needs to tell two requests apart
    // must reset it between them or use its own variable.
    std::function<void(bool)> Record() {
        return [this](bool r) { result = r; };
    }
    // The scene owns the returned component; the pointer is dead once its object is destroyed.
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
    // A failed video also has to free the way for the next one. Comparing with false fails on an
    // empty result too, so this proves that the callback ran.
    ads->Finish(false);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(second.has_value());
    EXPECT_FALSE(GameUtils::IsWatchingAd());

    GameUtils::DisplayAd("levelup", Record());
    ads->Finish(true);
    EXPECT_EQ(result, true);
}

// A manager can go away mid-video (a scene change, a quit). Its video then has no outcome: the
// reward buttons work again, and a completion still held elsewhere neither pays the first
// request nor ends a later video.
TEST_F(DisplayAdTest, AManagerDestroyedDuringAVideoLeavesNoVideoRunning) {
    for (bool immediate : {true, false}) {
        SCOPED_TRACE(immediate ? "destroyed at once" : "destroyed at the end of the frame");
        // The first pass ends with true in here, which would break the check for an empty result
        // in the second.
        result.reset();
        test::StandInAdManager* ads = MakeAds();
        GameUtils::DisplayAd("tax", Record());
        ASSERT_TRUE(GameUtils::IsWatchingAd());
        // Taken before the destruction, because the manager cannot be asked for it afterwards.
        std::function<void(bool)> stale = ads->TakeOldest();
        if (immediate) {
            game.scene().DestroyImmediate(ads->gameObject());
        } else {
            game.scene().Destroy(ads->gameObject());
            // Destroy takes effect with the frame, so without this step the old manager would
            // still be there.
            game.Step();
        }
        EXPECT_FALSE(GameUtils::IsWatchingAd());

        test::StandInAdManager* next = MakeAds();
        GameUtils::DisplayAd("levelup", Record());
        EXPECT_EQ(next->shown, std::vector<std::string>{"levelup"})
            << "the next manager shows videos";
        stale(true);
        EXPECT_FALSE(result.has_value()) << "the first request is never paid";
        EXPECT_TRUE(GameUtils::IsWatchingAd()) << "nor does its late outcome end the second video";
        next->Finish(true);
        EXPECT_EQ(result, true);
        EXPECT_FALSE(GameUtils::IsWatchingAd());
        game.scene().DestroyImmediate(next->gameObject());
    }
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
