/*
 * Holds the claim state behind a reward window. NewReward draws the amounts, clears claimed and
 * counts a new opening; the plain routes then pay through TrueClaim, while a finished video calls
 * Pay from its own callback. claimed guards the present opening, and opening_ tells a late video
 * whether that guard still belongs to it. A derived window calls NewReward as it opens and
 * TrueClaim if it closes unpaid.
 */
#include "world/RewardWindow.h"

#include <memory>
#include <string>

#include "core/GameManager.h"
#include "core/RandomExtended.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/EventsManager.h"
#include "services/GameUtils.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"

namespace km {

namespace {
void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}
}  // namespace

RewardWindow::RewardWindow(Kind kind, double minFlat, double maxFlat, double minPercent,
                           double maxPercent)
    : minFlatGain(minFlat),
      maxFlatGain(maxFlat),
      minGainPercent(minPercent),
      maxGainPercent(maxPercent),
      kind_(kind) {}

void RewardWindow::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonAd", buttonAd);
    v.Field("minFlatGain", minFlatGain);
    v.Field("maxFlatGain", maxFlatGain);
    v.Field("minGainPercent", minGainPercent);
    v.Field("maxGainPercent", maxGainPercent);
}

void RewardWindow::Awake() {
    Ref<RewardWindow> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (RewardWindow* s = self.Get()) s->Claim();
        });
    if (Button* b = buttonAd.Get())
        b->onClick.AddListener([self] {
            if (RewardWindow* s = self.Get()) s->TryAd();
        });
}

void RewardWindow::NewReward(int32_t diamonds, const Ref<Text>& coinsLabel,
                             const Ref<Text>& diamondsLabel) {
    GameManager* gm = GameManager::Instance();
    // Without a game state the scale is 0 and only the flat part is drawn.
    const double scale = gm ? gm->BaseGoldAmount() : 0;
    gain = RandomExtended::Range(minFlatGain, maxFlatGain) +
           RandomExtended::Range(minGainPercent, maxGainPercent) * scale;
    diamondGain = diamonds;
    SetLabel(coinsLabel, "<sprite=0> " + Utils::FormatAmount(gain, 5, true));
    SetLabel(diamondsLabel, "<sprite=1> " + std::to_string(diamondGain));
    claimed = false;
    ++opening_;
}

void RewardWindow::Pay(Reward reward, int m) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    // The full amount is booked before anything flies, so a payment during shutdown still counts
    // though its animation is skipped.
    gm->AddGold(m * reward.gold, kind_.source, false);
    gm->AddDiamonds(m * reward.diamonds, kind_.source);
    if (Utils::IsShuttingDown()) return;
    GameObject* from = buttonClaim.Get() ? buttonClaim.Get()->gameObject() : gameObject();
    const Vector3 origin = from->transform().position();
    // The number of coins comes from the window's kind, not from the gold paid; for diamonds the
    // paid number itself is passed, so 2 diamonds from a video ask for 8.
    if (auto target = FlyingCoin::OverlayTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DefaultPulser(), kind_.minCoins,
                        kind_.maxCoins, 1, false);
    if (auto target = FlyingCoin::DiamondTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DiamondPulser(), m * reward.diamonds,
                        m * reward.diamonds, 1, true);
}

void RewardWindow::TrueClaim(bool multiply) {
    if (claimed || GameUtils::IsWatchingAd()) return;
    // Set before paying, so a claim that arrives during Pay finds the reward taken.
    claimed = true;
    Pay({gain, diamondGain}, multiply ? kVideoMultiplier : 1);
}

void RewardWindow::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    // Pays before StackBack, so the close finds claimed set and does not pay again.
    TrueClaim(false);
    EventsManager::IgnoreRewarded(kind_.placement);
    StackBack();
}

void RewardWindow::TryAd() {
    if (GameUtils::IsWatchingAd()) return;
    if (!claimed) {
        // Copied now because a later NewReward overwrites gain and diamondGain while the video may
        // still be running.
        const Reward reward{gain, diamondGain};
        const uint64_t opening = opening_;
        // Shared by all copies of the callback, so a second report of success pays nothing.
        auto paid = std::make_shared<bool>(false);
        GameUtils::DisplayAd(kind_.placement,
                             [self = Ref<RewardWindow>(this), reward, opening, paid](bool ok) {
                                 RewardWindow* s = self.Get();
                                 if (!ok || *paid || !s) return;
                                 *paid = true;
                                 // In the same opening the claim flag decides and is taken here.
                                 // After a newer opening the flag belongs to that one, so it is
                                 // left alone and the old reward is still paid.
                                 if (s->opening_ == opening) {
                                     if (s->claimed) return;
                                     s->claimed = true;
                                 }
                                 s->Pay(reward, kVideoMultiplier);
                             });
    }
    // Closes at once: a running video leaves the close unpaid, a refused one lets it pay the
    // plain reward.
    StackBack();
}

void RewardWindow::OnApplicationQuit() {
    // A closed window has nothing left to settle, and during a video the reward is left to the
    // video's callback.
    if (!isOpen || claimed || GameUtils::IsWatchingAd()) return;
    TrueClaim(false);
    // The store may have written its last file already.
    SaveHandler::SaveState();
}

}  // namespace km
