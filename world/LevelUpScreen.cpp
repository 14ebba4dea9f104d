#include "world/LevelUpScreen.h"

#include <memory>
#include <string>

#include "battle/BattleSounds.h"
#include "core/GameManager.h"
#include "core/RandomExtended.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/GameUtils.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"

namespace km {

KM_REGISTER_COMPONENT(LevelUpScreen);

namespace {
constexpr int kMinCoins = 20, kMaxCoins = 30;  // 20 to 29 fly
constexpr float kAdButtonDelay = 1.0f;         // real seconds before the video button reacts

void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}
}  // namespace

void LevelUpScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("coins", coins);
    v.Field("diamonds", diamonds);
    v.Field("minFlatGain", minFlatGain);
    v.Field("maxFlatGain", maxFlatGain);
    v.Field("minGainPercent", minGainPercent);
    v.Field("maxGainPercent", maxGainPercent);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonAd", buttonAd);
}

void LevelUpScreen::Awake() {
    instance_ = Ref<LevelUpScreen>(this);
    Ref<LevelUpScreen> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (LevelUpScreen* s = self.Get()) s->Claim();
        });
    if (Button* b = buttonAd.Get())
        b->onClick.AddListener([self] {
            if (LevelUpScreen* s = self.Get()) s->TryAd();
        });
}

void LevelUpScreen::OpenForLevel(int32_t) {
    if (GameManager* gm = GameManager::Instance())
        OpenAsQueueEvent(gm->mainPopupQueue);
    else
        OpenInStack();
}

void LevelUpScreen::OpenUI() {
    if (isOpen) return;
    BattleSounds::Play("levelup");
    GameManager* gm = GameManager::Instance();
    const double scale = gm ? gm->BaseGoldAmount() : 0;
    gain = RandomExtended::Range(minFlatGain, maxFlatGain) +
           RandomExtended::Range(minGainPercent, maxGainPercent) * scale;
    diamondGain = RemoteConfig::levelupDiamondReward;
    SetLabel(coins, "<sprite=0> " + Utils::FormatAmount(gain, 5, true));
    SetLabel(diamonds, "<sprite=1> " + std::to_string(diamondGain));
    claimed = false;
    ++opening_;
    // A tap meant for the game behind must not land on the video button as it appears.
    if (Button* ad = buttonAd.Get()) {
        ad->SetInteractable(false);
        Utils::SetTimeout(
            [ref = Ref<Button>(ad)] {
                if (Button* b = ref.Get()) b->SetInteractable(true);
            },
            kAdButtonDelay, false, false);
    }
    AnimateUI::OpenUI();
}

void LevelUpScreen::Pay(Reward reward, int m) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    gm->AddGold(m * reward.gold, "level_up", false);
    gm->AddDiamonds(m * reward.diamonds, "level_up");
    if (Utils::IsShuttingDown()) return;
    GameObject* from = buttonClaim.Get() ? buttonClaim.Get()->gameObject() : gameObject();
    const Vector3 origin = from->transform().position();
    if (auto target = FlyingCoin::OverlayTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DefaultPulser(), kMinCoins, kMaxCoins, 1,
                        false);
    if (auto target = FlyingCoin::DiamondTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DiamondPulser(), m * reward.diamonds,
                        m * reward.diamonds, 1, true);
    // The powerup and superhero tutorials would start here at levels 2 and 7+; the screen
    // that owns them does not exist yet.
}

void LevelUpScreen::TrueClaim(bool multiply) {
    if (claimed) return;
    claimed = true;
    Pay({gain, diamondGain}, multiply ? kVideoMultiplier : 1);
}

void LevelUpScreen::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    TrueClaim(false);
    StackBack();
    // The skipped video offer would be reported here; analytics has no game events yet.
}

void LevelUpScreen::TryAd() {
    if (GameUtils::IsWatchingAd()) return;
    if (!claimed) {
        const Reward reward{gain, diamondGain};
        const uint64_t opening = opening_;
        // The outcome may come after a later level-up reopened the window: it pays the reward
        // it was asked for, and marks claimed only the opening it belongs to.
        auto paid = std::make_shared<bool>(false);
        GameUtils::DisplayAd(kPlacement,
                             [self = Ref<LevelUpScreen>(this), reward, opening, paid](bool ok) {
                                 LevelUpScreen* s = self.Get();
                                 if (!ok || *paid || !s) return;
                                 *paid = true;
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

void LevelUpScreen::CloseUI() {
    if (!isOpen) {
        AnimateUI::CloseUI();
        return;
    }
    AnimateUI::CloseUI();
    if (!claimed && !GameUtils::IsWatchingAd()) TrueClaim(false);
    if (GameManager* gm = GameManager::Instance()) gm->pauseLevel = false;
}

void LevelUpScreen::OnApplicationQuit() {
    if (!isOpen || claimed || GameUtils::IsWatchingAd()) return;
    TrueClaim(false);
    // The store may have written its last file already.
    SaveHandler::SaveState();
}

}  // namespace km
