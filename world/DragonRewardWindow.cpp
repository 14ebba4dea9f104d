/*
 * Rolls a gold and diamond reward at each opening and pays it plain or multiplied. The claim
 * button, the back key and a close from elsewhere lead to Claim, while a finished video and a quit
 * call Pay themselves. The claimed flag joins these paths: each pays only while it is false and
 * then sets it. The opening number keeps a late video from touching a newer reward.
 */
#include "world/DragonRewardWindow.h"

#include <string>

#include "core/GameManager.h"
#include "core/RandomExtended.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/GameUtils.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"

namespace km {

KM_REGISTER_COMPONENT(DragonRewardWindow);

namespace {

void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}

Vector3 PositionOf(const Ref<Button>& b, const GameObject& fallback) {
    return (b.Get() ? b.Get()->gameObject() : &fallback)->transform().position();
}

}  // namespace

void DragonRewardWindow::Visit(FieldVisitor& v) {
    WindowWithDragon::Visit(v);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonAd", buttonAd);
    v.Field("coins", coins);
    v.Field("diamonds", diamonds);
    v.Field("minFlatGain", minFlatGain);
    v.Field("maxFlatGain", maxFlatGain);
    v.Field("minGainPercent", minGainPercent);
    v.Field("maxGainPercent", maxGainPercent);
}

void DragonRewardWindow::Awake() {
    WindowWithDragon::Awake();
    claimed = true;  // nothing to pay before the first opening
    Ref<DragonRewardWindow> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (DragonRewardWindow* s = self.Get()) s->Claim();
        });
    if (Button* b = buttonAd.Get())
        b->onClick.AddListener([self] {
            if (DragonRewardWindow* s = self.Get()) s->TryAd();
        });
}

void DragonRewardWindow::OpenUI() {
    if (isOpen) return;
    AnimateUI::OpenUI();
    GameManager* gm = GameManager::Instance();
    const double scale = gm ? gm->BaseGoldAmount() : 0;
    // The flat and the percentage part are rolled separately. With the default ranges and a scale
    // of 1000 the gold is 90 to 100 plus 140 to 150, so about 230 to 250; without a game manager
    // only the flat part remains.
    gain = RandomExtended::Range(minFlatGain, maxFlatGain) +
           RandomExtended::Range(minGainPercent, maxGainPercent) * scale;
    diamondGain = RemoteConfig::dragonDiamondReward;
    SetLabel(coins, "<sprite=0> " + Utils::FormatAmount(gain, 5, true));
    SetLabel(diamonds, "<sprite=1> " + std::to_string(diamondGain));
    claimed = false;
    ++opening_;
}

// Pays first and animates afterwards, so the reward does not depend on a counter to fly to. The
// number of coins is only for show (20 to 24, or 30 to 49 for a video), while the diamonds match
// the amount paid, up to the burst's cap.
void DragonRewardWindow::Pay(int m, const Ref<Button>& coinsFrom) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    gm->AddGold(m * gain, rewardedName, false);
    gm->AddDiamonds(m * diamondGain, rewardedName);
    if (Utils::IsShuttingDown()) return;
    const bool video = m > 1;
    if (auto target = FlyingCoin::OverlayTarget())
        CoinSpam::Burst(PositionOf(coinsFrom, *gameObject()), *target, FlyingCoin::DefaultPulser(),
                        video ? 30 : 20, video ? 50 : 25, 1, false);
    if (auto target = FlyingCoin::DiamondTarget())
        CoinSpam::Burst(PositionOf(buttonClaim, *gameObject()), *target,
                        FlyingCoin::DiamondPulser(), m * diamondGain, m * diamondGain, 1, true);
}

void DragonRewardWindow::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    if (!claimed) Pay(1, buttonClaim);
    // Must be set before StackBack: going back can reach CloseUI, which would call Claim again
    // while the flag is false.
    claimed = true;
    StackBack();
    // Taking the plain reward is declining the video.
    if (!rewardedName.empty()) ReportIgnoredAd();
}

void DragonRewardWindow::TryAd() {
    if (GameUtils::IsWatchingAd()) return;
    GameUtils::DisplayAd(rewardedName,
                         [self = Ref<DragonRewardWindow>(this), opening = opening_](bool ok) {
                             DragonRewardWindow* s = self.Get();
                             if (!ok || !s || s->opening_ != opening) return;
                             // The multiplied reward replaces the plain one; it is not added on
                             // top of it.
                             if (!s->claimed) s->Pay(kVideoMultiplier, s->buttonAd);
                             s->claimed = true;
                             s->StackBack();
                         });
}

void DragonRewardWindow::CloseUI() {
    if (claimed || !isOpen) {
        WindowWithDragon::CloseUI();
        return;
    }
    // During a video Claim returns without paying, so claimed stays false and the window stays
    // open for the result.
    Claim();
    // Claim went back through the stack; a window opened outside it closes here.
    if (claimed && isOpen) WindowWithDragon::CloseUI();
}

void DragonRewardWindow::OnBack() {
    if (!claimed) Claim();
}

void DragonRewardWindow::OnApplicationQuit() {
    if (!isOpen || claimed || GameUtils::IsWatchingAd()) return;
    // Calls Pay directly, because Claim would also go back through the window stack and report a
    // declined ad.
    Pay(1, buttonClaim);
    claimed = true;
    // The store may have written its last file already.
    SaveHandler::SaveState();
}

}  // namespace km
