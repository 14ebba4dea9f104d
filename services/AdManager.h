#pragma once
// The only part of the game that talks to the rewarded-video mediation service. It turns the
// service's events into one outcome per video (see OnAdEvent for the rules, including the
// half-second grace for a reward reported after the close), counts watched videos in the
// save, pauses the battle and the audio while a video is on screen and tells its ad-time
// subscribers how long each video took.
//
// One instance per run: it lives across scene loads and a second copy destroys itself. It
// uses the built-in sponsor videos unless a test hands it another service before it starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/Tasks.h"
#include "platform/IAdMediation.h"
#include "services/GameUtils.h"

namespace km {

enum class RewardedState { Unknown = 0, Success = 1, Failed = 2, ClosedFirst = 3 };

// Every placement name the game asks videos for; the dragon windows pass their reward's name.
namespace AdPlacements {
inline constexpr std::string_view kLevelUp = "levelup";
inline constexpr std::string_view kWaveComplete = "wave_complete";
inline constexpr std::string_view kOfflineBonus = "offline_bonus";
inline constexpr std::string_view kTax = "tax";
inline constexpr std::string_view kResetCooldown = "reset_cooldown";
inline constexpr std::string_view kBoosterDoubleMoney = "booster_double_money";
inline constexpr std::string_view kBoosterDoubleSpeed = "booster_double_speed";
inline constexpr std::string_view kBoosterDoubleDamage = "booster_double_damage";
inline constexpr std::string_view kArrowBoost = "arrow_boost";
inline constexpr std::string_view kPickAgain = "pick_again";
inline constexpr std::string_view kUnlockedPowerup = "unlocked_powerup";
inline constexpr std::string_view kUnlockedNowSuperhero = "unlocked_now_superhero";
inline constexpr std::string_view kSuperheroPowerup = "superhero_powerup";
}  // namespace AdPlacements

class GameManager;

class AdManager : public Component, public GameUtils::IAdManager {
public:
    KM_COMPONENT(AdManager)

    static constexpr std::string_view kRewardedCountKey = "RewardedCount";
    static constexpr float kGracePeriod =
        0.5f;  // seconds of real time after a close without reward

    static AdManager* Instance() { return instance_.Get(); }

    // What runs when the current video ends (true: rewarded). Stays set after it has run.
    std::function<void(bool)> OnVideoAdFinish;

    // Before Start: the service to use instead of the built-in sponsor videos.
    void UseMediation(std::unique_ptr<IAdMediation> mediation);
    IAdMediation* mediation() const { return mediation_.get(); }

    int RewardedWatched() const;
    void SetRewardedWatched(int value);
    bool IsVideoShowing() const { return isVideoShowing_; }
    RewardedState rewardedState() const { return rewardedState_; }
    bool wasEndVideoEvent() const { return wasEndVideoEvent_; }

    // With showMsg the information screen says "No available ads!" when the answer is no.
    bool isRewardedVideoAvailable(bool showMsg) override;
    void ShowRewardedVideo(std::string_view placement, std::function<void(bool)> onFinish) override;
    void showRewardedVideo(std::string_view placement);
    void clearVideoAdFinishAction() { OnVideoAdFinish = nullptr; }
    bool anyActiveAd() const { return isVideoShowing_; }

    // Subscribers are told, in subscription order, how many seconds each video took. The
    // returned number unsubscribes.
    using AdTimeAction = std::function<void(float)>;
    int SubscribeToAdTime(AdTimeAction action);
    void UnsubscribeAdTime(int subscription);
    void InformAboutAdTime(DateTime adStart);

    void setAdsConsent(bool personalised);

    // The service's events, on the main thread, in any order.
    void OnAdEvent(AdEvent event);

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void Complete(bool result);
    Task GracePeriod(uint64_t video);
    void OnClosed();
    // The game's pop-up queue waits while a video is on screen, so a pop-up due meanwhile
    // (the next level-up behind the one whose video plays) opens when the video is gone.
    void HoldPopups();
    void ReleasePopups();

    static inline Ref<AdManager> instance_;
    std::unique_ptr<IAdMediation> mediation_;
    RewardedState rewardedState_ = RewardedState::Unknown;
    bool wasEndVideoEvent_ = false;
    bool isVideoShowing_ = false;
    // Whether this manager paused the audio and the location, so it only undoes its own.
    bool pausedAudio_ = false;
    bool pausedLocation_ = false;
    Ref<GameManager> heldPopups_;  // the game state whose pop-up queue this manager holds
    // The video on screen and whether its outcome has been given; a provider that repeats
    // or reorders events cannot end one video twice.
    uint64_t video_ = 0;
    bool completed_ = true;
    struct Subscriber {
        int id;
        AdTimeAction action;
    };
    std::vector<Subscriber> adTimeActions_;
    int nextSubscription_ = 1;
};

}  // namespace km
