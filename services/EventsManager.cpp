/*
 * Translates game events into the names and parameters that the analytics, attribution and social
 * services receive. Each operation looks up the managers when it is called, builds its names and
 * passes them on, holding no state of its own. The "once" argument only asks for the once-only
 * rule; AnalyticsManager keeps the markers. The three reports about rewarded videos end in
 * OfferedRewarded, so an offer's outcome has one event shape.
 */
#include "services/EventsManager.h"

#include <cstdio>

#include "core/GameManager.h"
#include "services/AnalyticsManager.h"
#include "services/SocialManager.h"

namespace km {
namespace {

// Looks up its own manager, so a social event does not depend on AnalyticsManager being there.
void Social(std::string_view name) {
    if (SocialManager* s = SocialManager::Instance()) s->sendSocialEvent(name);
}

std::string Joined(std::string_view prefix, std::string_view suffix) {
    std::string out(prefix);
    out += suffix;
    return out;
}

}  // namespace

std::string_view EventsManager::EngagementName(RewardedVideoEngagement engagement) {
    switch (engagement) {
        case RewardedVideoEngagement::IgnoredPopup:
            return "IgnoredPopup";
        case RewardedVideoEngagement::IgnoredAd:
            return "IgnoredAd";
        case RewardedVideoEngagement::TriedAd:
            return "TriedAd";
        case RewardedVideoEngagement::WatchedAd:
            return "WatchedAd";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "IgnoredAd";
}

// Two is a minimum width, not a limit: 7 gives "07" and 123 gives "123". The longest 32-bit int
// takes 11 characters and a terminator, which fits the 16. These names are also once-only marker
// keys, so changing the format would let passed locations be reported again.
std::string EventsManager::LocationEventName(int locationNumber) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", locationNumber);
    return Joined("completed_location_", digits);
}

void EventsManager::GameUnlockHero() {
    AnalyticsManager* a = AnalyticsManager::Instance();
    if (!a) return;
    a->sendAnalyticsEventNoParam("warrior_unlocked", false);
    a->sendAnalyticsEventNoParam("first_warrior_unlocked", true);
}

void EventsManager::TutorialCompleted() {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventNoParam("tutorial_complete", true);
    Social("tutorial_complete");
}

void EventsManager::TutorialStageCompleted(std::string_view stage) {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventNoParam(Joined("tutorial_stage_", stage), true);
}

void EventsManager::GamePassLocation(int locationNumber) {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventNoParam(LocationEventName(locationNumber), true);
}

void EventsManager::PlayerLevelUp(int level) {
    AnalyticsManager* a = AnalyticsManager::Instance();
    if (!a) return;
    a->sendAnalyticsEventNoParam("first_level_completed", true);
    a->sendAnalyticsEventIntParam("level_up", "level", level, false);
    // Level 7 stops here after the two events above. Level 10 goes on to "completed_level_10" and
    // "af_level_10", while level 25 sends only "completed_level_25" because the attribution events
    // end at 20.
    if (level % 5 != 0) return;
    const std::string suffix = std::to_string(level);
    // Only the event with the balances needs the game state; the attribution event below is tried
    // without it.
    if (GameManager* gm = GameManager::Instance())
        a->sendAnalyticsEventParamsList(
            "completed_level_" + suffix, false, false,
            {{"current_SC", gm->Gold()}, {"current_HC", static_cast<int64_t>(gm->Diamonds())}});
    if (level <= 20) a->sendAttributionEventNoParam("af_level_" + suffix, false);
}

void EventsManager::WaveDestroyed(int location, int wave, int level) {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventParamsList("wave_destroyed", false, false,
                                        {{"location", static_cast<int64_t>(location)},
                                         {"wave", static_cast<int64_t>(wave)},
                                         {"level", static_cast<int64_t>(level)}});
}

void EventsManager::PlayerEarnHC(int64_t amount) {
    AnalyticsManager* a = AnalyticsManager::Instance();
    if (!a) return;
    // Event and parameter names come from the service, so they follow its own standard names; only
    // the currency label "HC" is fixed here.
    a->sendAnalyticsEventParamsList(
        a->EventEarnVirtualCurrency(), false, false,
        {{std::string(a->ParameterVirtualCurrencyName()), std::string("HC")},
         {std::string(a->ParameterValue()), amount}});
}

void EventsManager::PlayerSpendHC(int64_t amount, std::string_view item) {
    AnalyticsManager* a = AnalyticsManager::Instance();
    if (!a) return;
    a->sendAnalyticsEventParamsList(
        a->EventSpendVirtualCurrency(), false, false,
        {{std::string(a->ParameterItemName()), std::string(item)},
         {std::string(a->ParameterVirtualCurrencyName()), std::string("HC")},
         {std::string(a->ParameterValue()), amount}});
}

// The result changes only the "success" text and the final engagement; the other events go either
// way. A failed video at placement "chest" sends "ad_reward_chest" to social and analytics, the
// two attribution events, "ad_watch" with success "false", and "ad_offer" with "TriedAd".
void EventsManager::WatchRewarded(std::string_view context, bool success) {
    const std::string name = Joined("ad_reward_", context);
    // An empty placement would leave the bare prefix as a name, so the named events and the offer
    // are skipped. The attribution events and "ad_watch" still go, the latter with an empty
    // "type".
    if (!context.empty()) Social(name);
    AnalyticsManager* a = AnalyticsManager::Instance();
    if (!a) return;
    if (!context.empty()) a->sendAnalyticsEventNoParam(name, false);
    a->sendAttributionEventNoParam("ad_reward", false);
    a->sendAttributionEventNoParam("ad_show", false);
    a->sendAnalyticsEventParamsList("ad_watch", false, false,
                                    {{"placement", std::string("reward")},
                                     {"success", std::string(success ? "true" : "false")},
                                     {"type", std::string(context)}});
    if (!context.empty())
        OfferedRewarded(context, success ? RewardedVideoEngagement::WatchedAd
                                         : RewardedVideoEngagement::TriedAd);
}

void EventsManager::IgnoreRewardedWindow(std::string_view context) {
    OfferedRewarded(context, RewardedVideoEngagement::IgnoredPopup);
}

void EventsManager::IgnoreRewarded(std::string_view context) {
    OfferedRewarded(context, RewardedVideoEngagement::IgnoredAd);
}

// The engagement is sent as its name, not its number, so the texts in EngagementName are part of
// the reported data.
void EventsManager::OfferedRewarded(std::string_view context, RewardedVideoEngagement engagement) {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventParamsList("ad_offer", false, false,
                                        {{"engagement", std::string(EngagementName(engagement))},
                                         {"type", std::string(context)}});
}

void EventsManager::LaunchFromNotification() {
    if (AnalyticsManager* a = AnalyticsManager::Instance())
        a->sendAnalyticsEventNoParam("launch_from_notif", false);
    Social("launch_from_notif");
}

void EventsManager::RewardedShown() {
    Social("rewarded_shown");
}

void EventsManager::RewardedFailed() {
    Social("rewarded_failed");
}

}  // namespace km
