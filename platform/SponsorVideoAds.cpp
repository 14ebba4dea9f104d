/*
 * Stands in for a rewarded-video ad network, using a mode and a screen that are kept in
 * process-wide statics. A show request is checked against the mode, the registered screen and any
 * show in progress. A refusal raises ShowFailed and then Closed; an accepted request raises
 * Opened, hands two callbacks to the screen and then raises Started. Those callbacks later raise
 * Ended and Rewarded, then Closed. A screen has to be registered before a show can succeed, and a
 * listener set before events are heard.
 */
#include "platform/SponsorVideoAds.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/Log.h"

#ifndef KETTLEMARK_ADS_APP_KEY
#define KETTLEMARK_ADS_APP_KEY ""
#endif

namespace km {
namespace {
AdsMode& ModeSetting() {
    static AdsMode mode = AdsMode::Ok;
    return mode;
}
ISponsorVideoScreen*& Screen() {
    static ISponsorVideoScreen* screen = nullptr;
    return screen;
}

class SponsorVideoAds : public IAdMediation {
public:
    SponsorVideoAds() : alive_(std::make_shared<bool>(true)) {}
    ~SponsorVideoAds() override { *alive_ = false; }

    void Init(std::string_view appKey) override {
        Log::Info("sponsor videos: ready (unit " + std::string(appKey) + ")");
    }
    // The built-in clips are the same for everyone, so the choice changes nothing here;
    // it is noted so the player's answer can be seen to reach the ad service.
    void SetConsent(bool personalised) override {
        Log::Info(std::string("sponsor videos: personalised ads ") +
                  (personalised ? "allowed" : "not allowed"));
    }
    void SetClientSideCallbacks(bool) override {}
    void SetNetworkTracking(bool) override {}
    void OnApplicationPause(bool) override {}
    // Fail counts as available too, so the failure is met at the show itself and not hidden behind
    // a missing offer.
    bool IsRewardedVideoAvailable() override { return ModeSetting() != AdsMode::None; }
    void SetListener(Listener listener) override { listener_ = std::move(listener); }

    void ShowRewardedVideo(std::string_view placement) override {
        const std::string name =
            placement.empty() ? std::string("default") : std::string(placement);
        ISponsorVideoScreen* screen = Screen();
        std::string problem;
        if (ModeSetting() == AdsMode::None)
            problem = "no fill";
        else if (ModeSetting() == AdsMode::Fail)
            problem = "show failure set by --ads fail";
        else if (!screen)
            problem = "no sponsor video panel in this scene";
        else if (showing_)
            problem = "a video is already on screen";
        if (!problem.empty()) {
            // A network that cannot show reports the failure, then closes what it opened.
            Log::Info("sponsor video '" + name + "' failed: " + problem);
            Raise(AdEvent::ShowFailed);
            Raise(AdEvent::Closed);
            return;
        }
        // Set before Opened goes out, so a listener that asks for another video from inside that
        // event is refused as already showing.
        showing_ = true;
        std::weak_ptr<bool> alive = alive_;
        Raise(AdEvent::Opened);
        const bool playing = screen->Play(
            placement,
            [this, alive] {
                // The weak pointer expires with the provider, and showing_ is false once the video
                // has closed, so an end reported after the close earns no reward.
                if (alive.expired() || !showing_) return;
                Raise(AdEvent::Ended);
                Raise(AdEvent::Rewarded);
            },
            [this, alive] {
                if (alive.expired() || !showing_) return;
                // Cleared before Closed is raised, so the listener may start the next video from
                // that event, and a second close report is ignored.
                showing_ = false;
                Raise(AdEvent::Closed);
            });
        if (!playing) {
            showing_ = false;
            Log::Info("sponsor video '" + name + "' failed: the panel could not play it");
            Raise(AdEvent::ShowFailed);
            Raise(AdEvent::Closed);
            return;
        }
        // The screen may call closed from inside Play; showing_ is then already false, and Started
        // must not follow Closed.
        if (showing_) Raise(AdEvent::Started);
    }

private:
    void Raise(AdEvent event) {
        if (listener_) listener_(event);
    }

    Listener listener_;
    bool showing_ = false;
    std::shared_ptr<bool> alive_;
};
}  // namespace

void AdsSettings::SetMode(AdsMode mode) {
    ModeSetting() = mode;
}
AdsMode AdsSettings::Mode() {
    return ModeSetting();
}

void SetSponsorVideoScreen(ISponsorVideoScreen* screen) {
    Screen() = screen;
}
ISponsorVideoScreen* SponsorVideoScreen() {
    return Screen();
}

std::string_view BuiltInAdsAppKey() {
    return KETTLEMARK_ADS_APP_KEY;
}

std::unique_ptr<IAdMediation> CreateSponsorVideoAds() {
    return std::make_unique<SponsorVideoAds>();
}

}  // namespace km
