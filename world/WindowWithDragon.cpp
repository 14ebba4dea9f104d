/*
 * Runs a dragon's cycle from countdown to reported outcome. Update lowers cooldownLeft and calls
 * SpawnDragon, which arms canTap; DragonTap spends it and opens the window, and CloseUI reports an
 * unclaimed offer. GameManager's LastDragonSpawn is shared between windows and keeps their flights
 * apart. Two delayed callbacks, one correcting the first cooldown and one reporting an untapped
 * flight, are cancelled in OnDestroy.
 */
#include "world/WindowWithDragon.h"

#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/ui/Button.h"
#include "presentation/AudioManager.h"
#include "presentation/BattleCameras.h"
#include "services/EventsManager.h"
#include "world/MapManager.h"

namespace km {

void WindowWithDragon::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("dragonName", dragonName);
    v.Field("rewardedName", rewardedName);
    v.Field("dragon", dragon);
    v.Field("dragonButton", dragonButton);
}

float WindowWithDragon::Frequency() const {
    auto it = RemoteConfig::dragonFrequency.find(dragonName);
    if (it != RemoteConfig::dragonFrequency.end()) return *it->second;
    return RemoteConfig::dragonFrequencyNormal;
}

// The map covers the battle while its camera is on. Its panel in the back stack is not open
// on the finished road, when the map shows all the same.
bool WindowWithDragon::MapShown() {
    MapManager* map = MapManager::Instance();
    return map && map->IsInMap();
}

bool WindowWithDragon::BattleCovered() {
    if (GameManager* gm = GameManager::Instance())
        if (const AnimateUI* veil = gm->blackBackground.Get(); veil && veil->isOpen) return true;
    return MapShown();
}

void WindowWithDragon::Awake() {
    if (RemoteConfig::dragonFrequency.find(dragonName) == RemoteConfig::dragonFrequency.end())
        Log::Warning("dragon window '" + gameObject()->name() + "': no frequency named '" +
                     dragonName + "'; it flies as often as the normal dragon");
    if (Button* b = dragonButton.Get())
        b->onClick.AddListener([self = Ref<WindowWithDragon>(this)] {
            if (WindowWithDragon* s = self.Get()) s->DragonTap();
        });
}

void WindowWithDragon::Start() {
    const float f = Frequency();
    cooldownLeft = f;
    // The remote value may have arrived by then; the first flight follows it.
    resync_ = Utils::SetTimeout(
        [self = Ref<WindowWithDragon>(this)] {
            // Sets the cooldown to what it would be had the present value applied from the start:
            // for 90 it becomes 80. Whatever the countdown reached meanwhile, including time held
            // while covered, is overwritten.
            if (WindowWithDragon* s = self.Get()) s->cooldownLeft = s->Frequency() - kResyncAfter;
        },
        kResyncAfter, false, false);
}

void WindowWithDragon::OnDestroy() {
    Utils::RemoveTimeout(resync_);
    Utils::RemoveTimeout(ignored_);
    AnimateUI::OnDestroy();
}

void WindowWithDragon::Update() {
    AnimateUI::Update();
    cooldownLeft -= Time::deltaTime();
    // A floor, not a pause: 40 keeps falling while covered, but stops at 1, so no launch happens
    // until the view has been clear for about a second.
    if (BattleCovered()) cooldownLeft = std::max(kMinWhileCovered, cooldownLeft);
    if (cooldownLeft < 0) {
        GameManager* gm = GameManager::Instance();
        const float now = Time::unscaledTime();
        const float last = gm ? gm->LastDragonSpawn : -1000.0f;
        // When another flight is too recent, cooldownLeft stays negative and the test repeats each
        // frame. With a hard cooldown of 30 and a last flight at 100, a dragon due at 125 leaves
        // just after 130.
        if (now - last > static_cast<float>(RemoteConfig::dragonHardCooldown)) {
            // Recorded before the launch, so another window reaching this test later in the same
            // frame already sees it.
            if (gm) gm->LastDragonSpawn = now;
            SpawnDragon();
        }
    }
    // Depends on the map alone: a dimming panel holds back new launches but leaves a dragon in
    // flight visible.
    ShowDragon(!MapShown());
    FollowBattleCamera();
}

// The flight is animated in the band's own frame, so a march to the next wave (the camera
// sliding along the ground) carries the dragon with the view.
void WindowWithDragon::FollowBattleCamera() {
    GameObject* d = dragon.Get();
    MainCameraHandler* cam = MainCameraHandler::Instance();
    if (!d || !cam) return;
    Transform* path = d->transform().parent();
    if (!path) return;
    const Vector3 at = cam->transform().position();
    const Vector3 was = path->position();
    // Copies x and y but keeps the path's own z, so its depth is unchanged.
    if (was.x != at.x || was.y != at.y) path->SetPosition({at.x, at.y, was.z});
}

void WindowWithDragon::ShowDragon(bool shown) {
    GameObject* d = dragon.Get();
    // The initial -1 equals neither 0 nor 1, so the first call is applied whichever state it asks
    // for.
    if (!d || shownState_ == static_cast<int>(shown)) return;
    shownState_ = shown;
    // Toggles the picture rather than the dragon object, which holds the animator and so stays
    // active.
    if (!d->children().empty()) d->children().front()->SetActive(shown);
    if (Button* b = dragonButton.Get()) b->SetInteractable(shown);
}

void WindowWithDragon::SpawnDragon() {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayEffect("dragonStart");
    cooldownLeft = Frequency();
    canTap = true;
    if (GameObject* d = dragon.Get())
        if (Animator* a = d->GetComponent<Animator>()) a->SetTrigger("Fly");
    if (rewardedName.empty()) return;
    // A timer left from an earlier flight would find canTap set again by this one and report it
    // too early.
    Utils::RemoveTimeout(ignored_);
    ignored_ = Utils::SetTimeout(
        [self = Ref<WindowWithDragon>(this)] {
            if (WindowWithDragon* s = self.Get(); s && s->canTap) s->ReportIgnoredWindow();
        },
        kIgnoredAfter, false, false);
}

void WindowWithDragon::DragonTap() {
    // One tap per flight: the flag is cleared at once, so further taps neither reopen the window
    // nor restart the cooldown.
    if (!canTap) return;
    canTap = false;
    claimed = false;
    if (GameManager* gm = GameManager::Instance())
        OpenAsQueueEvent(gm->mainPopupQueue);
    else
        OpenInStack();
    // Restarts the count begun at launch: with a frequency of 60, a tap 5 seconds into the flight
    // moves it from 55 back to 60.
    cooldownLeft = Frequency();
    if (GameObject* d = dragon.Get()) {
        std::vector<Animator*> animators;
        d->GetComponentsInChildren(animators, true);
        for (Animator* a : animators) a->SetTrigger("Remove");
    }
}

void WindowWithDragon::CloseUI() {
    // Read before the base class closes the window, so closing one that is not open reports
    // nothing.
    const bool wasOpen = isOpen;
    AnimateUI::CloseUI();
    if (wasOpen && !rewardedName.empty() && !claimed) ReportIgnoredAd();
}

void WindowWithDragon::ReportIgnoredWindow() const {
    EventsManager::IgnoreRewardedWindow(rewardedName);
}

void WindowWithDragon::ReportIgnoredAd() const {
    EventsManager::IgnoreRewarded(rewardedName);
}

}  // namespace km
