#pragma once
// The player's privacy consent: two independent choices (analytics, personalised ads) and
// whether the player has answered at all, kept in the save. On a first launch it opens the
// consent screen over a paused battle before anything else asks the player anything: it
// takes the head of the main pop-up queue, so the level-up, offline bonus and other pop-ups
// wait until the player has answered. The options open the screens again with OpenScreen.
//
// Each saved choice is true only when its int is exactly 1; anything else (absent, 0, a
// value a damaged or hand-edited save holds) counts as no, and an unknown "InitialSet" as
// not answered, so the question is asked again rather than a consent assumed.
//
// One instance per run, across scene loads; a second copy destroys itself. Other parts read
// AllowAnalytics (AnalyticsManager's gate) and AnsweredOrAbsent (anything that must wait
// for the answer, the tutorial say). A scenario or tool that must start past the question
// answers for the player with SetInitialSet(true) before the first frame (the choices stay
// off unless it sets them too).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventQueue.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "platform/ILinkService.h"

namespace km {

class AnimateUI;
class Image;
class SpawnedLocation;
class Text;

class GDPRManager : public Component {
public:
    KM_COMPONENT(GDPRManager)

    static constexpr std::string_view kAllowAnalyticsKey = "AllowAnalytics";
    static constexpr std::string_view kAllowPersonalAdsKey = "AllowPersonalAds";
    static constexpr std::string_view kInitialSetKey = "InitialSet";
    static constexpr const char* kConsentCategory = "gdpr";

    static GDPRManager* Instance() { return instance_.Get(); }
    // True when there is no consent manager or the player has answered: nothing needs to
    // wait for the consent screen.
    static bool AnsweredOrAbsent();

    // ---- set in content ----
    std::vector<Ref<AnimateUI>> screens;  // index 0 is the first-launch screen
    std::string on, off;                  // the two looks (sprite ids) of a toggle
    Ref<Image> analytics, personalAds;    // the two toggles
    // The toggles' labels, and what they say for each state; may be absent.
    Ref<Text> analyticsState, personalAdsState;
    std::string onText = "On", offText = "Off";

    // ---- state ----
    bool anyScreenOpen = false;  // a screen opened by OpenScreen is showing

    // The saved choices (written without a quick save).
    static bool AllowAnalytics();
    static void SetAllowAnalytics(bool value);
    static bool AllowPersonalAds();
    // Also passes the value to the ad service.
    static void SetAllowPersonalAds(bool value);
    static bool InitialSet();
    static void SetInitialSet(bool value);

    // Before Start: the link opener to use instead of the desktop's.
    void UseLinkService(std::unique_ptr<ILinkService> links);
    ILinkService* linkService() const { return links_.get(); }

    // ---- bound to the consent screens' buttons ----
    void ToggleAnalytics();
    void TogglePersonalAds();
    void AllowAll();
    void AllowCurrent();
    // Opens consent screen n (0: the first-launch one). Also the options' way in.
    void OpenScreen(int n);
    void CloseAll();
    void OpenCorvoPolicy();
    void OpenAdMediationPolicy();
    void OpenGooglePolicy();
    void OpenAttributionPolicy();

    void RefreshToggles();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    void OpenPolicy(std::string_view key, const std::string& url);
    void RequestQueueTurn();
    void OpenFirstLaunch();
    void EndQueueEvent();
    void TakePause(SpawnedLocation* loc);
    void ReleasePause();

    static inline Ref<GDPRManager> instance_;
    std::unique_ptr<ILinkService> links_;
    Ref<SpawnedLocation> pausedOn_;    // the location this manager holds a pause of
    EventQueue::EventPtr queueEvent_;  // the first-launch turn in the main pop-up queue
    bool turnGranted_ = false;         // that turn has come and the screen is still to open
};

}  // namespace km
