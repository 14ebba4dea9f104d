/*
 * Runs the consent screens and keeps the player's answers in the save. On a first launch the
 * manager asks for a turn in the main pop-up queue, opens screen 0 when the turn is granted,
 * pauses the current location, and gives both back when the screens close. The queue event and the
 * paused location are held as members so that closing or destroying the manager releases exactly
 * what it took. Choices are read from the save each time, so toggles, screens and other managers
 * see the same values.
 */
#include "services/GDPRManager.h"

#include <utility>

#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/XdgLinkService.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIStack.h"
#include "services/AdManager.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(GDPRManager);

namespace {
// A key that was never written reads as 0, so an unanswered choice counts as "no".
bool SavedTrue(std::string_view key) {
    return SaveHandler::GetSavedInt(key, 0) == 1;
}
}  // namespace

void GDPRManager::Visit(FieldVisitor& v) {
    v.Field("screens", screens);
    v.Field("on", on);
    v.Field("off", off);
    v.Field("analytics", analytics);
    v.Field("personalAds", personalAds);
    v.Field("analyticsState", analyticsState);
    v.Field("personalAdsState", personalAdsState);
    v.Field("onText", onText);
    v.Field("offText", offText);
}

// ---- saved choices ----

bool GDPRManager::AllowAnalytics() {
    return SavedTrue(kAllowAnalyticsKey);
}
void GDPRManager::SetAllowAnalytics(bool value) {
    SaveHandler::SetInt(kAllowAnalyticsKey, value ? 1 : 0, false);
}
bool GDPRManager::AllowPersonalAds() {
    return SavedTrue(kAllowPersonalAdsKey);
}
void GDPRManager::SetAllowPersonalAds(bool value) {
    SaveHandler::SetInt(kAllowPersonalAdsKey, value ? 1 : 0, false);
    // The ad manager is told of the change at once, if it exists. Analytics needs no such call,
    // since AnalyticsManager reads the saved choice at each send.
    if (AdManager* ads = AdManager::Instance()) ads->setAdsConsent(value);
}
bool GDPRManager::InitialSet() {
    return SavedTrue(kInitialSetKey);
}
void GDPRManager::SetInitialSet(bool value) {
    SaveHandler::SetInt(kInitialSetKey, value ? 1 : 0, false);
}

bool GDPRManager::AnsweredOrAbsent() {
    return Instance() == nullptr || InitialSet();
}

// ---- lifecycle ----

void GDPRManager::Awake() {
    if (GDPRManager* existing = Instance(); existing && existing != this) {
        gameObject()->scene().Destroy(gameObject());
        return;
    }
    gameObject()->SetPersistent(true);
    instance_ = Ref<GDPRManager>(this);
    // The first-launch question takes its turn in the main pop-up queue as soon as the
    // manager exists, ahead of whatever pop-up the starting game queues next.
    if (!InitialSet()) RequestQueueTurn();
}

void GDPRManager::UseLinkService(std::unique_ptr<ILinkService> links) {
    links_ = std::move(links);
}

void GDPRManager::Start() {
    if (Instance() != this) return;
    if (!links_) links_ = CreateXdgLinkService();
    RefreshToggles();
    // Answered since the turn was asked for (a test or a tool may answer for the player):
    // the queue must not wait on a screen that will not open.
    if (InitialSet()) {
        EndQueueEvent();
        return;
    }
    // Asks again in case there was no game state yet when Awake tried.
    if (!queueEvent_) RequestQueueTurn();
    // Without a game state there is no queue to wait in.
    if (turnGranted_ || !GameManager::Instance()) OpenFirstLaunch();
}

void GDPRManager::Update() {
    if (Instance() != this) return;
    // A turn granted after Start is acted on here. If the answer has come in the meantime, the
    // turn is handed back without opening a screen.
    if (turnGranted_ && !anyScreenOpen) {
        if (InitialSet())
            EndQueueEvent();
        else
            OpenFirstLaunch();
    }
    // A location opened after the screen (the map opens the saved one as it starts) is
    // paused as soon as it is there.
    if (anyScreenOpen && !pausedOn_.Get())
        if (SpawnedLocation* loc = SpawnedLocation::Current()) TakePause(loc);
}

// A duplicate destroyed from Awake holds no pause and no event, so this leaves the real manager's
// untouched.
void GDPRManager::OnDestroy() {
    ReleasePause();
    EndQueueEvent();
}

void GDPRManager::RequestQueueTurn() {
    GameManager* gm = GameManager::Instance();
    // An event already held blocks a second request, so Awake and Start can both ask.
    if (!gm || queueEvent_) return;
    Ref<GDPRManager> self(this);
    // The callback only records the turn; Start or Update opens the screen. It holds a Ref because
    // the turn may come after this manager is gone, and then it ends the event so the queue can
    // move on.
    queueEvent_ = gm->mainPopupQueue.Enqueue([self](const EventQueue::EventPtr& e) {
        GDPRManager* g = self.Get();
        if (!g || InitialSet()) {
            e->End();
            return;
        }
        g->queueEvent_ = e;
        g->turnGranted_ = true;
    });
    // The callback may already have run inside Enqueue and ended the event. Dropping it keeps a
    // finished event from blocking later requests.
    if (queueEvent_->hasFinished()) queueEvent_.reset();
}

void GDPRManager::OpenFirstLaunch() {
    // Lowered first so that Update does not open the screen again. The event itself stays held,
    // and the queue waits, until CloseAll ends it.
    turnGranted_ = false;
    OpenScreen(0);
}

void GDPRManager::EndQueueEvent() {
    turnGranted_ = false;
    // The member is emptied before End runs, so anything End sets off finds no event here, and a
    // second call does nothing.
    if (auto e = std::exchange(queueEvent_, nullptr)) e->End();
}

// ---- pause ----

void GDPRManager::TakePause(SpawnedLocation* loc) {
    loc->SoftClose();
    pausedOn_ = Ref<SpawnedLocation>(loc);
}

void GDPRManager::ReleasePause() {
    // Opens only the location recorded by TakePause, so each SoftClose is matched by one SoftOpen,
    // even if the current location has changed since.
    if (SpawnedLocation* loc = pausedOn_.Get()) loc->SoftOpen();
    pausedOn_ = {};
}

// ---- screens ----

void GDPRManager::RefreshToggles() {
    const bool a = AllowAnalytics(), p = AllowPersonalAds();
    if (Image* image = analytics.Get()) image->SetSprite(a ? on : off);
    if (Image* image = personalAds.Get()) image->SetSprite(p ? on : off);
    if (Text* label = analyticsState.Get()) label->SetText(a ? onText : offText);
    if (Text* label = personalAdsState.Get()) label->SetText(p ? onText : offText);
}

void GDPRManager::OpenScreen(int n) {
    // The range is tested before the index is used: with two screens only 0 and 1 pass, and an
    // empty slot is refused like a missing one.
    if (n < 0 || n >= static_cast<int>(screens.size()) || !screens[n].Get()) {
        Log::Warning("consent: there is no consent screen " + std::to_string(n));
        return;
    }
    // Moving from one consent screen to another takes no second pause.
    if (!anyScreenOpen && !pausedOn_.Get())
        if (SpawnedLocation* loc = SpawnedLocation::Current()) TakePause(loc);
    anyScreenOpen = true;
    RefreshToggles();
    screens[n].Get()->OpenUI();
}

void GDPRManager::CloseAll() {
    // Goes from last to first, so with screen 1 opened over screen 0, screen 1 leaves the stack
    // first and screen 0 is then on top for its own StackBack.
    for (int i = static_cast<int>(screens.size()) - 1; i >= 0; --i) {
        AnimateUI* screen = screens[i].Get();
        if (!screen) continue;
        UIStack::StackFrame* top = screen->AssignedStack().Peek();
        // StackBack is used only when the top frame belongs to this screen; otherwise it would act
        // on another caller's frame.
        if (top && top->caller.Get() == screen)
            screen->StackBack();
        else
            screen->CloseUI();
    }
    // Only the pause this manager took is released; one taken elsewhere stays.
    if (anyScreenOpen) ReleasePause();
    anyScreenOpen = false;
    EndQueueEvent();
}

void GDPRManager::ToggleAnalytics() {
    SetAllowAnalytics(!AllowAnalytics());
    RefreshToggles();
}

void GDPRManager::TogglePersonalAds() {
    SetAllowPersonalAds(!AllowPersonalAds());
    RefreshToggles();
}

void GDPRManager::AllowAll() {
    SetAllowPersonalAds(true);
    SetAllowAnalytics(true);
    // Marked as answered after both choices are saved, so whatever sees the answer also finds the
    // choices.
    SetInitialSet(true);
    RefreshToggles();
    CloseAll();
}

// The toggles save as they are tapped, so only the answer is left to record. On a first launch,
// confirming without touching them leaves both choices at "no".
void GDPRManager::AllowCurrent() {
    SetInitialSet(true);
    CloseAll();
}

// ---- policy links ----

void GDPRManager::OpenPolicy(std::string_view key, const std::string& url) {
    // A policy button can be tapped before Start has run, so the link service is also created here
    // on demand.
    if (!links_) links_ = CreateXdgLinkService();
    if (!links_->Open(url))
        Log::Warning("consent: the policy link " + std::string(key) + " was not opened");
}

void GDPRManager::OpenCorvoPolicy() {
    OpenPolicy("Corvo_Policy_Link", RemoteConfig::corvoPolicyLink.Value());
}
void GDPRManager::OpenAdMediationPolicy() {
    OpenPolicy("Ad_Mediation_Policy_Link", RemoteConfig::adMediationPolicyLink.Value());
}
void GDPRManager::OpenGooglePolicy() {
    OpenPolicy("Google_Policy_Link", RemoteConfig::googlePolicyLink.Value());
}
void GDPRManager::OpenAttributionPolicy() {
    OpenPolicy("Attribution_Policy_Link", RemoteConfig::attributionPolicyLink.Value());
}

}  // namespace km
