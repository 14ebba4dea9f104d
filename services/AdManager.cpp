/*
 * Carries a rewarded video from request to a single outcome. showRewardedVideo resets the
 * per-video state, silences the audio and asks the service; the service's events then reach
 * OnAdEvent, which mostly records them in rewardedState_ and wasEndVideoEvent_. The close decides:
 * OnClosed resumes what was paused and calls Complete at once, or starts GracePeriod when neither
 * reward nor failure is known, and then a late reward or the timer settles it. video_ ties a timer
 * to its own video, and completed_ lets one outcome through per video.
 */
#include "services/AdManager.h"

#include <string>
#include <utility>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "platform/SponsorVideoAds.h"
#include "services/AnalyticsManager.h"
#include "services/EventsManager.h"
#include "services/InfoScreen.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(AdManager);

namespace {
// The location a video paused, so its close resumes that one even if another opened since.
Ref<SpawnedLocation>& PausedLocation() {
    static Ref<SpawnedLocation> location;
    return location;
}
}  // namespace

void AdManager::Awake() {
    // The whole game object goes, not just this component. Returning here skips the registration
    // below, so callers keep reaching the first manager.
    if (AdManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<AdManager>(this);
    GameUtils::SetAdManager(this);
}

void AdManager::UseMediation(std::unique_ptr<IAdMediation> mediation) {
    mediation_ = std::move(mediation);
}

void AdManager::Start() {
    if (Instance() != this) return;
    if (!mediation_) mediation_ = CreateSponsorVideoAds();
    // Both saved values must be 1 and each defaults to 0, so a player who has not answered yet
    // counts as refusing.
    const bool consent = SaveHandler::GetSavedInt("InitialSet", 0) == 1 &&
                         SaveHandler::GetSavedInt("AllowPersonalAds", 0) == 1;
    mediation_->SetClientSideCallbacks(true);
    mediation_->SetNetworkTracking(true);
    mediation_->SetConsent(consent);
    // Consent and listener are in place before Init, so an event raised during start-up is heard.
    // The listener holds a Ref, not a bare pointer, so an event after this manager's end finds
    // null.
    Ref<AdManager> self(this);
    mediation_->SetListener([self](AdEvent event) {
        if (AdManager* ads = self.Get()) ads->OnAdEvent(event);
    });
    mediation_->Init(BuiltInAdsAppKey());
}

void AdManager::OnApplicationPause(bool paused) {
    if (mediation_) mediation_->OnApplicationPause(paused);
}

void AdManager::OnDestroy() {
    // A duplicate must stop here: PausedLocation is shared by all instances, and clearing it would
    // lose the location the real manager has to reopen.
    if (Instance() != this) return;
    // A video cut off by the manager's end leaves nothing paused behind it.
    if (isVideoShowing_) {
        if (SpawnedLocation* location = PausedLocation().Get(); location && pausedLocation_)
            location->SoftOpen();
        if (pausedAudio_ && Audio::paused()) Audio::SetPaused(false);
    }
    PausedLocation() = {};
    ReleasePopups();
    if (mediation_) mediation_->SetListener(nullptr);
}

int AdManager::RewardedWatched() const {
    return SaveHandler::GetSavedInt(kRewardedCountKey, 0);
}

void AdManager::SetRewardedWatched(int value) {
    SaveHandler::SetInt(kRewardedCountKey, value, true);
    // The watched count is also a user property, so the analytics side has to be told that its
    // copy is stale.
    AnalyticsManager::forceUpdateProperties = true;
}

bool AdManager::isRewardedVideoAvailable(bool showMsg) {
    const bool available = mediation_ && mediation_->IsRewardedVideoAvailable();
    if (!available && showMsg) {
        if (InfoScreen* info = InfoScreen::Instance())
            info->showNoAdsInfo();
        else
            Log::Info("rewarded video: none available, and no information screen to say so");
    }
    return available;
}

void AdManager::ShowRewardedVideo(std::string_view placement, std::function<void(bool)> onFinish) {
    clearVideoAdFinishAction();
    OnVideoAdFinish = std::move(onFinish);
    showRewardedVideo(placement);
}

void AdManager::showRewardedVideo(std::string_view placement) {
    rewardedState_ = RewardedState::Unknown;
    wasEndVideoEvent_ = false;
    ++video_;
    completed_ = false;
    pausedAudio_ = !Audio::paused();
    if (pausedAudio_) Audio::SetPaused(true);
    const DateTime start = Clock::Now();
    Ref<AdManager> self(this);
    // The time runs from the request, not from Opened, up to the outcome, so it includes any grace
    // period. Subscribers hear it before the requester's own action runs.
    OnVideoAdFinish = [self, start, wrapped = std::move(OnVideoAdFinish)](bool result) {
        if (AdManager* ads = self.Get()) ads->InformAboutAdTime(start);
        if (wrapped) wrapped(result);
    };
    if (!mediation_) {
        // Not started yet: there is no service to show it, and no close will come.
        Log::Warning("rewarded video '" + std::string(placement) +
                     "' asked for before the ad service started");
        // Here the action gets its false before ShowRewardedVideo returns, so callers must be
        // ready for an answer inside the call. The audio comes back first.
        rewardedState_ = RewardedState::Failed;
        if (pausedAudio_) Audio::SetPaused(false);
        pausedAudio_ = false;
        Complete(false);
        return;
    }
    mediation_->ShowRewardedVideo(placement);
}

void AdManager::Complete(bool result) {
    if (completed_) {
        Log::Info("rewarded video " + std::to_string(video_) + ": a second outcome (" +
                  (result ? "true" : "false") + ") ignored; it was paid or refused already");
        return;
    }
    // Set before the action runs: the action may start the next video, which resets this to false,
    // and setting it afterwards would mark that new video as settled.
    completed_ = true;
    if (!OnVideoAdFinish) return;
    if (result) SetRewardedWatched(RewardedWatched() + 1);
    // A copy: the completion may ask for the next video, which replaces OnVideoAdFinish.
    auto finish = OnVideoAdFinish;
    finish(result);
}

void AdManager::OnAdEvent(AdEvent event) {
    switch (event) {
        case AdEvent::Opened:
            if (isVideoShowing_) return;  // opened twice: paused once already
            if (SpawnedLocation* location = SpawnedLocation::Current()) {
                location->SoftClose();
                PausedLocation() = Ref<SpawnedLocation>(location);
                pausedLocation_ = true;
            } else {
                pausedLocation_ = false;
            }
            isVideoShowing_ = true;
            HoldPopups();
            return;
        case AdEvent::Ended:
            wasEndVideoEvent_ = true;
            return;
        case AdEvent::Rewarded:
            // Stands before the completed_ check, so a reward arriving after the grace period is
            // still reported as an event although it pays nothing.
            if (rewardedState_ != RewardedState::Success) EventsManager::RewardedShown();
            if (completed_) {
                if (rewardedState_ == RewardedState::ClosedFirst) {
                    rewardedState_ = RewardedState::Success;
                    Log::Info("rewarded video " + std::to_string(video_) +
                              ": reward reported after its outcome was given; not paid twice");
                }
                return;
            }
            if (rewardedState_ == RewardedState::Unknown) {
                rewardedState_ = RewardedState::Success;
            } else if (rewardedState_ == RewardedState::ClosedFirst) {
                rewardedState_ = RewardedState::Success;
                Complete(true);
            }
            return;
        case AdEvent::ShowFailed:
            if (rewardedState_ != RewardedState::Failed) EventsManager::RewardedFailed();
            // Only recorded; the outcome waits for Closed. OnClosed accepts that close even if
            // nothing ever opened, because the state is Failed and not Unknown.
            rewardedState_ = RewardedState::Failed;
            return;
        case AdEvent::Closed:
            OnClosed();
            return;
        case AdEvent::Started:
        case AdEvent::Clicked:
        case AdEvent::AvailabilityChanged:
            return;
    }
}

void AdManager::OnClosed() {
    if (isVideoShowing_) {
        isVideoShowing_ = false;
        if (SpawnedLocation* location = PausedLocation().Get(); location && pausedLocation_)
            location->SoftOpen();
        PausedLocation() = {};
        pausedLocation_ = false;
    } else if (rewardedState_ == RewardedState::Unknown || completed_) {
        // A close with nothing open and nothing to report (repeated, or stray): it
        // would otherwise end a video that has not begun.
        Log::Info("rewarded video: a close with no video open ignored");
        return;
    }
    // Sound returns before the outcome is given. If the action starts another video, that one
    // pauses the audio anew; resuming afterwards would turn it on under the new video.
    if (pausedAudio_ && Audio::paused()) Audio::SetPaused(false);
    pausedAudio_ = false;
    switch (rewardedState_) {
        case RewardedState::Failed:
            Complete(false);
            break;
        case RewardedState::Success:
            Complete(true);
            break;
        case RewardedState::Unknown:
            rewardedState_ = RewardedState::ClosedFirst;
            Tasks::Start(GracePeriod(video_), this);
            break;
        case RewardedState::ClosedFirst:
            break;
    }
    // After the outcome: the window that asked for the video is paid before the next pop-up
    // opens (it may be the same window, opened again).
    ReleasePopups();
}

void AdManager::HoldPopups() {
    GameManager* gm = GameManager::Instance();
    // One hold at a time, so that each is matched by one Release.
    if (!gm || heldPopups_.Get()) return;
    gm->mainPopupQueue.Hold();
    heldPopups_ = Ref<GameManager>(gm);
}

void AdManager::ReleasePopups() {
    GameManager* gm = heldPopups_.Get();
    // Cleared before Release, so whatever the release sets off finds no hold recorded and can take
    // a new one.
    heldPopups_ = {};
    if (gm) gm->mainPopupQueue.Release();
}

Task AdManager::GracePeriod(uint64_t video) {
    co_await WaitRealSeconds{kGracePeriod};
    // With no reward by now, a video that reported Ended pays and one cut short does not. If video
    // 3's timer wakes when video_ is 4, or a reward within the 0.5 s has already made the state
    // Success, nothing happens.
    if (video == video_ && rewardedState_ == RewardedState::ClosedFirst)
        Complete(wasEndVideoEvent_);
}

int AdManager::SubscribeToAdTime(AdTimeAction action) {
    // Numbers count up from 1 and are not reused, so unsubscribing with 0 or an old number removes
    // nobody.
    const int id = nextSubscription_++;
    adTimeActions_.push_back({id, std::move(action)});
    return id;
}

void AdManager::UnsubscribeAdTime(int subscription) {
    std::erase_if(adTimeActions_,
                  [subscription](const Subscriber& s) { return s.id == subscription; });
}

void AdManager::InformAboutAdTime(DateTime adStart) {
    const float seconds = static_cast<float>(Clock::Now().SecondsSince(adStart));
    // A copy: a subscriber may unsubscribe while being told.
    const std::vector<Subscriber> subscribers = adTimeActions_;
    for (const Subscriber& s : subscribers)
        if (s.action) s.action(seconds);
}

void AdManager::setAdsConsent(bool personalised) {
    // Does not save the choice. Before a service exists this does nothing, and Start reads the
    // saved answers instead.
    if (mediation_) mediation_->SetConsent(personalised);
}

}  // namespace km
