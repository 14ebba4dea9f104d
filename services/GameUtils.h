#pragma once
// The one door through which every feature asks for a rewarded video. DisplayAd refuses a
// request it cannot serve without calling back, so a reward button simply stays as it was;
// otherwise it marks a video as running (IsWatchingAd) until the video's outcome arrives, or
// until the ad manager showing it is destroyed (then no outcome will come and none is reported).

#include <functional>
#include <string_view>
#include <type_traits>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "world/CoinSpam.h"

namespace km {

class GameUtils {
public:
    // What DisplayAd needs from the ad manager, which implements it and registers itself for
    // as long as it exists.
    class IAdManager {
    public:
        virtual ~IAdManager() = default;
        // Whether a rewarded video can be shown now; with showMsg the player is told when not.
        virtual bool isRewardedVideoAvailable(bool showMsg) = 0;
        // Shows a rewarded video; onFinish runs once, on the main thread, with whether the
        // reward was earned.
        virtual void ShowRewardedVideo(std::string_view placement,
                                       std::function<void(bool)> onFinish) = 0;
    };

    // T is the ad manager component. It stops counting as registered once destroyed.
    template <class T>
    static void SetAdManager(T* manager) {
        static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<IAdManager, T>);
        Register(manager, manager);
    }
    static void ClearAdManager() { Register(nullptr, nullptr); }
    static IAdManager* AdManager();

    // Asks for a rewarded video for `placement`. callback(true) when the reward is earned,
    // callback(false) when the video ends without it; not called at all when the request is
    // refused (no ad manager, no connection checker, a video already running, no connection,
    // no video available).
    static void DisplayAd(std::string_view placement, std::function<void(bool)> callback);
    // A video asked for through DisplayAd has not finished yet and its ad manager still exists.
    static bool IsWatchingAd();

    // Ad time: subscribers are told, after every video shown through DisplayAd and before its
    // outcome is passed on, how many wall-clock seconds it ran, so timers that must not run
    // down while the player watches (boosters, a summoned superhero) can add them back. A
    // reward the video pays therefore starts whole. Subscribers are called in subscription
    // order; the id removes the subscription (0 names none).
    static int SubscribeToAdTime(std::function<void(float)> subscriber);
    static void UnsubscribeAdTime(int id);
    // Tells every subscriber the seconds from adStart to now (a clock moved back: 0, nobody
    // is told).
    static void InformAboutAdTime(DateTime adStart);
    static size_t AdTimeSubscriberCount();

    // A burst of coins (or diamonds) flying from origin to target, pulsing the counter as each
    // lands; see CoinSpam::Burst. Returns how many were launched.
    static int CoinSpam(Vector3 origin, Vector3 target, LevelBarCoin* pulser, int minAmount,
                        int maxAmount, float over, bool useDiamonds) {
        return CoinSpam::Burst(origin, target, pulser, minAmount, maxAmount, over, useDiamonds);
    }

    // Forgets the running-video flag, the registration and the ad-time subscribers (a fresh
    // run in the same process).
    static void ResetState();

private:
    static void Register(Component* owner, IAdManager* manager);
};

}  // namespace km
