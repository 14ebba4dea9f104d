// The one reset of the game state that outlives a scene: everything a run can leave behind is
// back as at process start, so tests pass in any order.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StandInAdManager.h"
#include "battle/BattleSounds.h"
#include "battle/GameStateLink.h"
#include "battle/PowerupEffects.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "platform/MainThreadQueue.h"
#include "platform/Reachability.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIStack.h"
#include "services/AnalyticsManager.h"
#include "services/GameUtils.h"
#include "services/InternetConnectionChecker.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Each piece of state is first moved away from its starting value, then reset once, then read
// back. The game and its scene stay alive across the reset, so the clean values come from the
// reset itself and not from components being destroyed.
TEST(GameGlobalsTest, ResetLeavesNothingOfTheLastRun) {
    test::FreshGameGlobals fresh;
    test::TempDir dir;
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.boot = [](Scene& s) {
        GameObject* services = s.CreateObject("Services");
        services->AddComponent<SaveHandler>();
        services->AddComponent<Utils>();
    };
    HeadlessGame game(o);

    // A run that ends in the middle of everything.
    SaveHandler::SetInt("Level", 7, false);
    Utils::SetTimeout([] {}, 60);
    GameObject* services = game.scene().CreateObject("Ads");
    services->AddComponent<InternetConnectionChecker>()->UseReachability(
        std::make_unique<ScriptedReachability>());
    game.Step();  // the checker's first check finds the internet
    auto* ads = services->AddComponent<test::StandInAdManager>();
    // No outcome is delivered for this video, so it is still running when the reset comes. The
    // request relies on the checker's finished first check and on the manager added just above.
    GameUtils::DisplayAd("tax", [](bool) {});
    GameManager::GoldOnLevel[3] = 120;
    // 42 differs from the 300 expected after the reset, so a value left behind cannot pass for the
    // default.
    RemoteConfig::boostersTime.SetValue(42);
    RemoteConfig::RemoteConfigLoaded = true;
    RemoteConfig::UpdateValue(&RemoteConfig::boostersTime);
    AnalyticsManager::forceUpdateProperties = true;
    // The activations are asserted because a refused one would let the checks after the reset pass
    // without testing anything.
    ASSERT_TRUE(PowerupEffects::ActivateBerserk());
    ASSERT_TRUE(PowerupEffects::ActivateFlamingArrows());
    ASSERT_TRUE(PowerupEffects::ActivateFlamingSwords());
    GameStateLink::EnqueuePopup([](const EventQueue::EventPtr&) {});  // a screen never closed
    std::vector<std::string> played;
    // The sink holds a reference to a local vector, so one that survived the reset would write
    // into a dead object once this test has returned.
    BattleSounds::SetSink([&](std::string_view name) { played.emplace_back(name); });
    MainThreadQueue::Main().Post([] {});
    UIStack::Default().StartNewFrame(nullptr);  // a panel opening when the run ended
    AnimateUI::openSoles["shop"] = Ref<AnimateUI>();
    ASSERT_TRUE(GameUtils::IsWatchingAd());

    test::ResetGameGlobals();

    EXPECT_FALSE(SaveHandler::IntKeyExists("Level"));
    EXPECT_EQ(Utils::PendingTimeouts(), 0u);
    EXPECT_FALSE(GameUtils::IsWatchingAd()) << "even with its manager still there";
    EXPECT_EQ(GameUtils::AdManager(), nullptr);
    EXPECT_EQ(ads->Running(), 1u) << "the manager itself is the scene's to end";
    EXPECT_EQ(GameManager::GoldOnLevel[3], 0);
    EXPECT_EQ(RemoteConfig::boostersTime.Value(), 300);
    EXPECT_FALSE(RemoteConfig::RemoteConfigLoaded);
    EXPECT_TRUE(RemoteConfig::ints().empty()) << "nothing waits for a fetch of the last run";
    EXPECT_FALSE(AnalyticsManager::forceUpdateProperties);
    EXPECT_FALSE(PowerupEffects::BerserkActive());
    // The effect is dereferenced after the reset, so the getter must return an object even when
    // nothing is active; what has to be gone is the hook.
    EXPECT_FALSE(
        PowerupEffects::FlamingArrowsCurrent()->HasHook(StatusEffect::EffectHook::OnProjectileHit));
    EXPECT_FALSE(
        PowerupEffects::FlamingSwordsCurrent()->HasHook(StatusEffect::EffectHook::OnMeleeHit));
    bool shown = false;
    // This handler ends its event, unlike the one queued before the reset. No frame is stepped
    // before the check, so a free queue has to run the handler inside EnqueuePopup.
    GameStateLink::EnqueuePopup([&](const EventQueue::EventPtr& e) {
        shown = true;
        e->End();
    });
    EXPECT_TRUE(shown) << "the battle's own pop-up queue no longer waits for the last run's screen";
    BattleSounds::Play("victory");
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(MainThreadQueue::Main().Pending(), 0u);
    EXPECT_EQ(UIStack::Default().Count(), 0u);
    EXPECT_EQ(UIStack::Default().topFrame, nullptr);
    EXPECT_TRUE(AnimateUI::openSoles.empty());
}

}  // namespace
}  // namespace km
