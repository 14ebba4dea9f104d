#pragma once
// The game's events, one operation each, called by the part of the game where the event
// happens. Each decides which services hear of it, under which names and with which
// parameters; AnalyticsManager and SocialManager apply the consent gate and the once-only
// rule. Without an AnalyticsManager the analytics and attribution events are dropped (the
// social ones noted below still go), so callers never check for one.

#include <cstdint>
#include <string>
#include <string_view>

namespace km {

class EventsManager {
public:
    // How the player met an offer to watch a rewarded video; sent as its name.
    enum class RewardedVideoEngagement {
        IgnoredPopup = 0,  // an offer was shown and left alone until it went away
        IgnoredAd = 1,     // the plain reward was taken, or the window closed without the video
        TriedAd = 2,       // a video was started and did not pay out
        WatchedAd = 3,     // a video was watched and paid out
    };
    static std::string_view EngagementName(RewardedVideoEngagement engagement);

    // A hero was unlocked from the skin card screen: "warrior_unlocked", then the once-only
    // "first_warrior_unlocked".
    static void GameUnlockHero();
    // The tutorial finished: analytics "tutorial_complete" (once) and social
    // "tutorial_complete" (also without an AnalyticsManager).
    static void TutorialCompleted();
    // A tutorial stage was finished: "tutorial_stage_" + stage, once per save file.
    static void TutorialStageCompleted(std::string_view stage);
    // The player moved on to location number `locationNumber` (its index + 1):
    // "completed_location_" + the number with at least two digits, once per save file.
    static void GamePassLocation(int locationNumber);
    // Every level-up, with the new level: "first_level_completed" (once), "level_up"; every
    // fifth level "completed_level_" + level with the balances, and at 5, 10, 15 and 20 the
    // attribution event "af_level_" + level.
    static void PlayerLevelUp(int level);
    // A wave was won: "wave_destroyed" with "location", "wave" and "level".
    static void WaveDestroyed(int location, int wave, int level);
    // Diamonds were added or spent: the analytics service's virtual-currency events ("HC").
    static void PlayerEarnHC(int64_t amount);
    static void PlayerSpendHC(int64_t amount, std::string_view item);
    // A rewarded video asked for through GameUtils::DisplayAd ended, whatever the result.
    // `context` is the placement; some events go only for a non-empty one.
    static void WatchRewarded(std::string_view context, bool success);
    // An offer to watch went away untapped (a dragon flew by, the free arrow boost expired).
    static void IgnoreRewardedWindow(std::string_view context);
    // The plain reward was taken or a reward window closed without the video.
    static void IgnoreRewarded(std::string_view context);
    // "ad_offer" with "engagement" and "type"; the three above come through here.
    static void OfferedRewarded(std::string_view context, RewardedVideoEngagement engagement);
    // The game was launched from a local notification: analytics and social
    // "launch_from_notif".
    static void LaunchFromNotification();
    // The ad service granted a video's reward / failed to show one: social "rewarded_shown" /
    // "rewarded_failed".
    static void RewardedShown();
    static void RewardedFailed();

    // "completed_location_" + number, e.g. 7 gives "completed_location_07".
    static std::string LocationEventName(int locationNumber);
};

}  // namespace km
