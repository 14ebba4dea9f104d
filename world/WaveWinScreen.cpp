#include "world/WaveWinScreen.h"

#include <memory>
#include <string>

#include "battle/EnemyArmy.h"
#include "battle/Wave.h"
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
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(WaveWinScreen);

namespace {
constexpr int kMinCoins = 30, kMaxCoins = 50;  // 30 to 49 fly

void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}
}  // namespace

void WaveWinScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonAd", buttonAd);
    v.Field("minFlatGain", minFlatGain);
    v.Field("maxFlatGain", maxFlatGain);
    v.Field("minGainPercent", minGainPercent);
    v.Field("maxGainPercent", maxGainPercent);
    v.Field("killsDisplay", killsDisplay);
    v.Field("dmgDisplay", dmgDisplay);
    v.Field("coinsDisplay", coinsDisplay);
    v.Field("diamondsDisplay", diamondsDisplay);
}

void WaveWinScreen::Awake() {
    instance_ = Ref<WaveWinScreen>(this);
    Ref<WaveWinScreen> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (WaveWinScreen* s = self.Get()) s->Claim();
        });
    if (Button* b = buttonAd.Get())
        b->onClick.AddListener([self] {
            if (WaveWinScreen* s = self.Get()) s->TryAd();
        });
}

void WaveWinScreen::OpenForWave(const Wave& wave) {
    if (isOpen) return;
    claimed = false;
    ++opening_;
    shownKills = 0;
    for (const Wave::EntityWithCount& e : wave.mobs) shownKills += e.count;
    shownWaveHP = wave.WaveHP();
    SetLabel(killsDisplay, std::to_string(shownKills));
    SetLabel(dmgDisplay, Utils::FormatAmount(shownWaveHP, 5, true));
    GameManager* gm = GameManager::Instance();
    const double scale = gm ? gm->BaseGoldAmount() : 0;
    coinGain = RandomExtended::Range(minFlatGain, maxFlatGain) +
               scale * static_cast<double>(RandomExtended::Range(minGainPercent, maxGainPercent));
    diamondGain = RemoteConfig::winWaveDiamondReward;
    SetLabel(diamondsDisplay, "<sprite=1> " + std::to_string(diamondGain));
    SetLabel(coinsDisplay, "<sprite=0> " + Utils::FormatAmount(coinGain, 5, true));
    OpenInStack();
    if (SpawnedLocation* loc = SpawnedLocation::Current()) {
        loc->SoftClose();
        heldLocation_ = Ref<SpawnedLocation>(loc);
    }
}

void WaveWinScreen::Pay(Reward reward, int m) {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    gm->AddGold(m * reward.gold, "win_wave", false);
    gm->AddDiamonds(m * reward.diamonds, "win_wave");
    if (Utils::IsShuttingDown()) return;
    GameObject* from = buttonClaim.Get() ? buttonClaim.Get()->gameObject() : gameObject();
    const Vector3 origin = from->transform().position();
    if (auto target = FlyingCoin::OverlayTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DefaultPulser(), kMinCoins, kMaxCoins, 1,
                        false);
    if (auto target = FlyingCoin::DiamondTarget())
        CoinSpam::Burst(origin, *target, FlyingCoin::DiamondPulser(), m * reward.diamonds,
                        m * reward.diamonds, 1, true);
}

void WaveWinScreen::TrueClaim(bool multiply) {
    if (claimed || GameUtils::IsWatchingAd()) return;
    claimed = true;
    Pay({coinGain, diamondGain}, multiply ? kVideoMultiplier : 1);
}

void WaveWinScreen::Claim() {
    if (GameUtils::IsWatchingAd()) return;
    TrueClaim(false);
    // The skipped video offer would be reported here; analytics has no game events yet.
    StackBack();
}

void WaveWinScreen::TryAd() {
    if (GameUtils::IsWatchingAd()) return;
    if (!claimed) {
        const Reward reward{coinGain, diamondGain};
        const uint64_t opening = opening_;
        auto paid = std::make_shared<bool>(false);
        GameUtils::DisplayAd(kPlacement,
                             [self = Ref<WaveWinScreen>(this), reward, opening, paid](bool ok) {
                                 WaveWinScreen* s = self.Get();
                                 if (!ok || *paid || !s) return;
                                 *paid = true;
                                 if (s->opening_ == opening) {
                                     if (s->claimed) return;
                                     s->claimed = true;
                                 }
                                 s->Pay(reward, kVideoMultiplier);
                             });
    }
    StackBack();
}

void WaveWinScreen::CloseUI() {
    if (!isOpen) {
        AnimateUI::CloseUI();
        return;
    }
    AnimateUI::CloseUI();
    if (!claimed) TrueClaim(false);
    if (SpawnedLocation* loc = heldLocation_.Get()) loc->SoftOpen();
    heldLocation_ = {};
    if (SpawnedLocation* loc = SpawnedLocation::Current())
        if (EnemyArmy* enemies = loc->enemyArmy.Get()) enemies->OnWaveWinClose();
}

void WaveWinScreen::OnApplicationQuit() {
    if (!isOpen || claimed || GameUtils::IsWatchingAd()) return;
    TrueClaim(false);
    // The store may have written its last file already.
    SaveHandler::SaveState();
}

}  // namespace km
