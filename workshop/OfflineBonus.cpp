#include "workshop/OfflineBonus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"

namespace km {

KM_REGISTER_COMPONENT(OfflineBonusWindow);

DateTime OfflineBonusWindow::LastPlayed() {
    const DateTime now = Utils::DateTimeNowCached();
    return SaveHandler::GetSavedDatetime(kLastPlayedKey, now);
}

void OfflineBonusWindow::SetLastPlayed(DateTime when) {
    SaveHandler::SetDateTime(kLastPlayedKey, when, false);
}

double OfflineBonusWindow::BonusFor(float minutes, double scale) {
    if (!(minutes > kMinMinutes) || !std::isfinite(scale) || scale <= 0) return 0;
    return scale * std::min(1.0f, minutes / kFullMinutes);
}

void OfflineBonusWindow::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("amountText", amountText);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonAd", buttonAd);
}

void OfflineBonusWindow::Awake() {
    instance_ = Ref<OfflineBonusWindow>(this);
    Ref<OfflineBonusWindow> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (OfflineBonusWindow* w = self.Get()) w->Claim();
        });
    if (Button* b = buttonAd.Get())
        b->onClick.AddListener([self] {
            if (OfflineBonusWindow* w = self.Get()) w->TryAd();
        });
}

void OfflineBonusWindow::OnDestroy() {
    Utils::RemoveTimeout(pendingOpen_);
    AnimateUI::OnDestroy();
}

void OfflineBonusWindow::CheckForBonus() {
    // The clock itself, not the frame's cached reading: on the return from the background the
    // cache may still hold the moment the game left.
    const DateTime now = Clock::Now();
    const DateTime last = SaveHandler::GetSavedDatetime(kLastPlayedKey, now);
    const float minutes = static_cast<float>(now.SecondsSince(last) / 60.0);
    if (minutes < 0)
        Log::Info(
            "offline bonus: the clock stands before the time the game was left; nothing offered");
    if (BonusFor(minutes, 1) <= 0) return;
    // A second check while an offer waits (back from the background before it was settled)
    // brings that offer up to date instead of queueing another.
    absenceMinutes_ = minutes;
    Offer(BonusFor(minutes, RewardScale()));
    if (queued_) return;
    queued_ = true;
    Utils::RemoveTimeout(pendingOpen_);
    pendingOpen_ = Utils::SetTimeout(
        [self = Ref<OfflineBonusWindow>(this)] {
            if (OfflineBonusWindow* w = self.Get()) w->OpenOffer();
        },
        kOpenDelay, false, false);
}

double OfflineBonusWindow::RewardScale() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->BaseGoldAmount() : 0;
}

void OfflineBonusWindow::Offer(double bonus) {
    amount = bonus;
    claimed = false;
    if (Text* t = amountText.Get())
        t->SetText("<sprite=0> +" + Utils::FormatAmount(amount, 5, true));
}

void OfflineBonusWindow::OpenOffer() {
    pendingOpen_ = Utils::TimeoutCallback::None();
    // At start-up the game state checks before the map has filled the expected-gold table,
    // so the reward scale may have been unknown then; it is known by now.
    if (amount <= 0) Offer(BonusFor(absenceMinutes_, RewardScale()));
    if (amount <= 0) {
        Log::Info("offline bonus: no reward scale in this scene; nothing offered");
        claimed = true;
        queued_ = false;
        return;
    }
    if (GameManager* g = GameManager::Instance())
        OpenAsQueueEvent(g->mainPopupQueue);
    else
        OpenInStack();
}

void OfflineBonusWindow::Pay(int m, Button* from, int minCoins, int maxCoins) {
    claimed = true;
    Settle();
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    gm->AddGold(m * amount, "offline_bonus", false);
    GameObject* origin = from ? from->gameObject() : gameObject();
    if (auto target = FlyingCoin::OverlayTarget())
        CoinSpam::Burst(origin->transform().position(), *target, FlyingCoin::DefaultPulser(),
                        minCoins, maxCoins, 1, false);
}

void OfflineBonusWindow::Settle() {
    // The absence is used up, paid or turned down.
    SetLastPlayed(Utils::DateTimeNowCached());
}

void OfflineBonusWindow::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    if (!claimed) Pay(1, buttonClaim.Get(), 20, 25);
    StackBack();
    EventsManager::IgnoreRewarded("offline_bonus");
}

void OfflineBonusWindow::TryAd() {
    if (GameUtils::IsWatchingAd() || claimed) return;
    // A failed or refused video leaves the window open with the offer standing.
    GameUtils::DisplayAd(kPlacement, [self = Ref<OfflineBonusWindow>(this)](bool watched) {
        OfflineBonusWindow* w = self.Get();
        if (!w || !watched || w->claimed) return;
        w->Pay(kVideoMultiplier, w->buttonAd.Get(), 30, 50);
        if (w->isOpen) w->StackBack();
    });
}

void OfflineBonusWindow::CloseUI() {
    const bool wasOpen = isOpen;
    AnimateUI::CloseUI();
    if (!wasOpen) return;
    queued_ = false;
    // Closed by the back key without a choice: the offer lapses unpaid. A video still running
    // keeps it: its outcome pays or not.
    if (!claimed && !GameUtils::IsWatchingAd()) {
        claimed = true;
        Settle();
    }
}

}  // namespace km
