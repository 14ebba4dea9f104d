#pragma once
// The game state that outlives a scene, put back as at process start: the store, the
// timeouts, the ad state, the expected-gold table, the remote configuration (its values and
// loaded flag), the analytics flag, the powerup handlers, the battle's own pop-up queue and
// sound sink, the back stack and the open sole panels, and work posted for the main thread. A test or benchmark calls it before it
// builds its world and after it has torn the world down, so nothing one of them leaves behind
// reaches the next, in whatever order they run.
//
// What a scene owns (the managers' `Instance`s, the current location) needs no reset here:
// those are `Ref`s and read as null once their scene is gone.
//
// Inline, so that every test binary and benchmark that links the game can call it without a
// library of its own.

#include "battle/BattleSounds.h"
#include "battle/GameStateLink.h"
#include "battle/PowerupEffects.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/audio/Audio.h"
#include "platform/MainThreadQueue.h"
#include "platform/SponsorVideoAds.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIStack.h"
#include "services/AnalyticsManager.h"
#include "services/GameUtils.h"

namespace km::test {

inline void ResetGameGlobals() {
    // Pending callbacks first: none of them may run against the state reset below.
    Utils::ResetState();
    MainThreadQueue::Main().Clear();
    SaveHandler::ResetForTests();
    GameUtils::ResetState();
    // The map fills the table when it starts; a world without a map reads zeros, as at start.
    GameManager::GoldOnLevel.fill(0);
    RemoteConfig::ResetState();
    AnalyticsManager::forceUpdateProperties = false;
    PowerupEffects::ResetState();
    GameStateLink::ResetState();
    BattleSounds::SetSink(nullptr);
    // Forgotten, not undone: what the frames would undo went with the last run's scene.
    UIStack::Default().EndFrame();
    UIStack::Default().ClearStack();
    AnimateUI::openSoles.clear();
    // A video test may leave the provider refusing or the sound paused mid-video.
    AdsSettings::SetMode(AdsMode::Ok);
    Audio::SetPaused(false);
}

// For a fixture (or benchmark) that holds its world as a member: declared before the world,
// it resets before the world is built and again after the world is gone.
class FreshGameGlobals {
public:
    FreshGameGlobals() { ResetGameGlobals(); }
    ~FreshGameGlobals() { ResetGameGlobals(); }
    FreshGameGlobals(const FreshGameGlobals&) = delete;
    FreshGameGlobals& operator=(const FreshGameGlobals&) = delete;
};

}  // namespace km::test
