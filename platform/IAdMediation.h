#pragma once
// The rewarded-video mediation service as the ad manager sees it. A provider reports what
// happens to a video through one listener, on the main thread, in the order its network
// does: opened, started, ended, rewarded, closed for a video watched to the end; a failed
// show comes as show failed followed by closed. Real networks do not always keep that order,
// so the listener must take any sequence.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace km {

enum class AdEvent {
    Opened,
    Closed,
    AvailabilityChanged,
    Started,
    Ended,
    Rewarded,
    ShowFailed,
    Clicked
};

std::string_view AdEventName(AdEvent event);

class IAdMediation {
public:
    using Listener = std::function<void(AdEvent)>;

    virtual ~IAdMediation() = default;

    // The application key of the rewarded-video unit (8 hexadecimal characters).
    virtual void Init(std::string_view appKey) = 0;
    virtual void SetConsent(bool personalisedAds) = 0;
    virtual void SetClientSideCallbacks(bool on) = 0;
    virtual void SetNetworkTracking(bool on) = 0;
    virtual void OnApplicationPause(bool paused) = 0;
    virtual bool IsRewardedVideoAvailable() = 0;
    // An empty placement shows the provider's default placement.
    virtual void ShowRewardedVideo(std::string_view placement) = 0;
    virtual void SetListener(Listener listener) = 0;
};

// Every video shown, every state a scripted test wants: nothing happens until the test
// raises the events itself.
class ScriptedAdMediation : public IAdMediation {
public:
    bool available = true;
    bool initialised = false;
    bool consent = false;
    bool clientSideCallbacks = false;
    bool networkTracking = false;
    bool paused = false;
    std::string appKey;
    std::vector<std::string> shown;  // placements, in order; "" for the default

    void Init(std::string_view key) override;
    void SetConsent(bool personalisedAds) override { consent = personalisedAds; }
    void SetClientSideCallbacks(bool on) override { clientSideCallbacks = on; }
    void SetNetworkTracking(bool on) override { networkTracking = on; }
    void OnApplicationPause(bool p) override { paused = p; }
    bool IsRewardedVideoAvailable() override { return available; }
    void ShowRewardedVideo(std::string_view placement) override { shown.emplace_back(placement); }
    void SetListener(Listener listener) override { listener_ = std::move(listener); }

    // Reports an event as the network would, in whatever order the test likes.
    void Raise(AdEvent event);

private:
    Listener listener_;
};

std::unique_ptr<ScriptedAdMediation> CreateScriptedAds();

}  // namespace km
