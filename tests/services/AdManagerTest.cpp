/*
 * Drives the ad manager with a scripted ad service and checks what the asker of a video is told,
 * how often a watched video is counted and when the audio is paused. The fixture puts a connection
 * checker and the manager on one object, hands both their scripted parts and runs a frame. A test
 * then asks for a video through GameUtils, raises service events or lets time pass, and reads the
 * answers gathered in one shared list. Asking comes first in the event table, because each row
 * describes what happens to a video that was already accepted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/IAdMediation.h"
#include "platform/Reachability.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"
#include "services/GameUtils.h"
#include "services/InternetConnectionChecker.h"
#include "support/GameGlobals.h"

namespace km {
namespace {

// The ad manager on a scripted service, with a connection checker that answers at once.
class AdManagerFixture : public ::testing::Test {
protected:
    // Declared before the game so that it is built first and destroyed last; members are destroyed
    // in reverse order.
    test::FreshGameGlobals fresh;
    HeadlessGame game{{}};
    AdManager* ads = nullptr;
    // Borrowed pointer: the constructor moves ownership to the manager, so it must not be deleted
    // here.
    ScriptedAdMediation* service = nullptr;
    InternetConnectionChecker* checker = nullptr;
    ScriptedReachability* reachability = nullptr;
    // Answers in the order they arrive. A refused request adds nothing, so an empty list means
    // that no outcome was reported.
    std::vector<bool> results;

    AdManagerFixture() {
        Audio::Reset();
        GameObject* o = game.scene().CreateObject("Services");
        checker = o->AddComponent<InternetConnectionChecker>();
        auto r = std::make_unique<ScriptedReachability>();
        // The raw pointer has to be taken before the move, since the unique_ptr is empty
        // afterwards.
        reachability = r.get();
        checker->UseReachability(std::move(r));
        ads = o->AddComponent<AdManager>();
        auto s = CreateScriptedAds();
        service = s.get();
        ads->UseMediation(std::move(s));
        // Both scripted parts are in place before this frame runs, so the tests find the service
        // already initialised.
        game.Step();
    }
    ~AdManagerFixture() override { Audio::Reset(); }

    // Asks through GameUtils rather than the manager itself, so the game-wide watching flag takes
    // part in the tests too.
    void Ask(std::string_view placement = AdPlacements::kLevelUp) {
        GameUtils::DisplayAd(placement, [this](bool r) { results.push_back(r); });
    }
};

TEST_F(AdManagerFixture, StartsTheServiceWithConsentOnlyWhenBothSavedFlagsAreSet) {
    EXPECT_TRUE(service->initialised);
    EXPECT_EQ(service->appKey.size(), 8u) << "the rewarded unit's key is a build setting";
    EXPECT_TRUE(service->clientSideCallbacks);
    EXPECT_TRUE(service->networkTracking);
    EXPECT_FALSE(service->consent) << "a fresh save has given no consent";

    SaveHandler::SetInt("InitialSet", 1, false);
    SaveHandler::SetInt("AllowPersonalAds", 1, false);
    GameObject* o = game.scene().CreateObject("Second");
    AdManager* second = o->AddComponent<AdManager>();
    (void)second;
    // The second manager needs a frame to notice the first one and remove its object.
    game.Step();
    EXPECT_EQ(AdManager::Instance(), ads) << "a second manager destroys its own object";

    // The running manager passes a changed consent straight on to the service; no frame is run
    // before the check.
    ads->setAdsConsent(true);
    EXPECT_TRUE(service->consent);
    game.Pause();
    EXPECT_TRUE(service->paused);
    game.Resume();
    EXPECT_FALSE(service->paused);
}

// One move in a script. When an event is set the wait is not read, so a step either raises an
// event or lets time pass.
struct Step {
    std::optional<AdEvent> event;
    float wait = 0;  // seconds of real time, instead of an event
};
Step E(AdEvent e) {
    return {e, 0};
}
Step Wait(float s) {
    return {std::nullopt, s};
}

// One script and its expected outcome. Empty results mean that the caller is still waiting when
// the script ends.
struct TableRow {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> results;  // what the caller is told, in order
    int counted;                // videos added to "RewardedCount"
};

using A = AdEvent;
// A close without a reward starts a short grace. Opened, Ended, Closed and 0.4 s still give no
// answer, while 0.6 s gives true and a count of 1; without Ended the same 0.6 s gives false and no
// count. A reward inside the grace settles it at once, and the extra 1 s in that row shows that
// the grace does not answer again. A reward after the answer changes neither the answer nor the
// count.
const TableRow kEventTable[] = {
    {"WatchedToTheEnd",
     {E(A::Opened), E(A::Started), E(A::Ended), E(A::Rewarded), E(A::Closed)},
     {true},
     1},
    {"RewardWithinTheGraceAfterClose",
     {E(A::Opened), E(A::Ended), E(A::Closed), Wait(0.2f), E(A::Rewarded), Wait(1)},
     {true},
     1},
    {"ClosedFirstPlayedToTheEnd", {E(A::Opened), E(A::Ended), E(A::Closed), Wait(0.4f)}, {}, 0},
    {"ClosedFirstPlayedToTheEndAfterGrace",
     {E(A::Opened), E(A::Ended), E(A::Closed), Wait(0.6f)},
     {true},
     1},
    {"ClosedFirstNotToTheEnd", {E(A::Opened), E(A::Closed), Wait(0.6f)}, {false}, 0},
    {"RewardAfterAFalseGraceIsNotPaidLate",
     {E(A::Opened), E(A::Closed), Wait(0.6f), E(A::Rewarded)},
     {false},
     0},
    {"RewardAfterATrueGraceIsNotCountedTwice",
     {E(A::Opened), E(A::Ended), E(A::Closed), Wait(0.6f), E(A::Rewarded), E(A::Closed)},
     {true},
     1},
    {"ShowFailedThenClosed", {E(A::ShowFailed), E(A::Closed)}, {false}, 0},
    {"OpenedFailedClosed", {E(A::Opened), E(A::ShowFailed), E(A::Closed)}, {false}, 0},
    {"RewardAfterAFailureChangesNothing",
     {E(A::ShowFailed), E(A::Rewarded), E(A::Closed)},
     {false},
     0},
    {"FailureNeverClosedLeavesTheVideoRunning", {E(A::ShowFailed), Wait(1)}, {}, 0},
    {"EveryEventTwice",
     {E(A::Opened), E(A::Opened), E(A::Ended), E(A::Ended), E(A::Rewarded), E(A::Rewarded),
      E(A::Closed), E(A::Closed), Wait(1)},
     {true},
     1},
    {"RewardBeforeOpen", {E(A::Rewarded), E(A::Opened), E(A::Closed)}, {true}, 1},
    {"ACloseWithNoOpenIsIgnored",
     {E(A::Closed), Wait(1), E(A::Opened), E(A::Rewarded), E(A::Closed)},
     {true},
     1},
    {"RewardAfterCloseOfARewardedVideo",
     {E(A::Opened), E(A::Rewarded), E(A::Closed), E(A::Rewarded)},
     {true},
     1},
    {"StartedClickedAvailabilityDoNothing",
     {E(A::Opened), E(A::Started), E(A::Clicked), E(A::AvailabilityChanged), E(A::Closed),
      Wait(0.6f)},
     {false},
     0},
};

class AdEventTable : public AdManagerFixture, public ::testing::WithParamInterface<TableRow> {};

TEST_P(AdEventTable, GivesOneOutcomeAndCountsItOnce) {
    const TableRow& row = GetParam();
    // The video must be running before the first step, since a close with nothing asked for would
    // test something else.
    Ask(AdPlacements::kWaveComplete);
    ASSERT_EQ(service->shown, std::vector<std::string>{"wave_complete"});
    EXPECT_TRUE(Audio::paused()) << "the audio is paused from the moment the video is asked for";
    for (const Step& s : row.steps) {
        if (s.event)
            service->Raise(*s.event);
        else
            game.RunFor(s.wait);
    }
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(ads->RewardedWatched(), row.counted);
    // The default of -1 tells a key that was never written from a saved zero: a row that counts
    // nothing must leave no key behind.
    EXPECT_EQ(SaveHandler::GetSavedInt("RewardedCount", -1), row.counted == 0 ? -1 : row.counted);
    // The watching flag must drop exactly when the caller is answered, so a row without an answer
    // still expects it to be set.
    EXPECT_EQ(GameUtils::IsWatchingAd(), row.results.empty());
    // Only rows with an answer are held to this; a video still waiting for its outcome may count
    // as showing.
    EXPECT_FALSE(ads->IsVideoShowing() && !row.results.empty());
    if (!row.results.empty()) {
        EXPECT_FALSE(Audio::paused()) << "the close resumes the audio";
    }
}

INSTANTIATE_TEST_SUITE_P(Events, AdEventTable, ::testing::ValuesIn(kEventTable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdManagerFixture, RefusalsLeaveTheCallerAsItWas) {
    // No connection: refused, and a fresh check starts at once.
    reachability->connected = false;
    // Makes the checker take in the changed connection now, so the request below meets a known
    // state.
    checker->forceSingleCheck();
    // Read after the forced check, so a rise can only come from the request itself.
    const int checks = reachability->checks;
    Ask();
    EXPECT_TRUE(service->shown.empty());
    EXPECT_GT(reachability->checks, checks);
    EXPECT_FALSE(GameUtils::IsWatchingAd());

    // Connected again, but nothing to show.
    reachability->connected = true;
    checker->forceSingleCheck();
    service->available = false;
    Ask();
    EXPECT_TRUE(service->shown.empty());

    // A second request while a video runs is ignored.
    service->available = true;
    // The tax video is accepted and the offline bonus is turned away, so the reward and close
    // below give one answer, not two.
    Ask(AdPlacements::kTax);
    Ask(AdPlacements::kOfflineBonus);
    EXPECT_EQ(service->shown, std::vector<std::string>{"tax"});
    service->Raise(AdEvent::Rewarded);
    service->Raise(AdEvent::Closed);
    EXPECT_EQ(results, std::vector<bool>{true});

    // Without a connection checker nothing is shown at all.
    game.scene().DestroyImmediate(checker->gameObject());
    // Both sizes stay at 1, left over from the tax video: this request reaches neither the service
    // nor the caller.
    Ask();
    EXPECT_EQ(service->shown.size(), 1u);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AdManagerFixture, SubscribersHearHowLongTheVideoTookInOrder) {
    std::vector<std::pair<int, float>> heard;
    ads->SubscribeToAdTime([&](float s) { heard.push_back({1, s}); });
    const int second = ads->SubscribeToAdTime([&](float s) { heard.push_back({2, s}); });
    ads->SubscribeToAdTime([&](float s) { heard.push_back({3, s}); });
    // Removing the middle subscriber shows that the handle picks out one entry and leaves the
    // order of the others alone.
    ads->UnsubscribeAdTime(second);
    Ask();
    service->Raise(AdEvent::Opened);
    // The 30 s pass between opening and closing, so that is the length the subscribers should
    // hear, give or take half a second.
    game.AdvanceWallClock(30);
    service->Raise(AdEvent::Rewarded);
    service->Raise(AdEvent::Closed);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, 1);
    EXPECT_EQ(heard[1].first, 3);
    EXPECT_NEAR(heard[0].second, 30, 0.5);
    EXPECT_TRUE(AnalyticsManager::forceUpdateProperties) << "the watched count is a user property";
}

TEST_F(AdManagerFixture, EveryPlacementReachesTheService) {
    const std::string_view placements[] = {AdPlacements::kLevelUp,
                                           AdPlacements::kWaveComplete,
                                           AdPlacements::kOfflineBonus,
                                           AdPlacements::kTax,
                                           AdPlacements::kResetCooldown,
                                           AdPlacements::kBoosterDoubleMoney,
                                           AdPlacements::kBoosterDoubleSpeed,
                                           AdPlacements::kBoosterDoubleDamage,
                                           AdPlacements::kArrowBoost,
                                           AdPlacements::kPickAgain,
                                           AdPlacements::kUnlockedPowerup,
                                           AdPlacements::kUnlockedNowSuperhero,
                                           AdPlacements::kSuperheroPowerup,
                                           "dragon_gold"};
    std::vector<std::string> expected;
    for (std::string_view p : placements) {
        Ask(p);
        // Each video has to be closed before the next request, because a request made while one
        // runs is ignored.
        service->Raise(AdEvent::Opened);
        service->Raise(AdEvent::Rewarded);
        service->Raise(AdEvent::Closed);
        expected.emplace_back(p);
    }
    EXPECT_EQ(service->shown, expected);
    EXPECT_EQ(results, std::vector<bool>(expected.size(), true));
    EXPECT_EQ(ads->RewardedWatched(), static_cast<int>(expected.size()));
}

}  // namespace
}  // namespace km
