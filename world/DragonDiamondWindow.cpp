/*
 * Offers diamonds for a rewarded video and lets them fly to the counter once they are paid. OpenUI
 * fixes the amount, clears the claimed flag and starts a new opening number; TryAd carries that
 * number into the ad callback, which pays and closes the window only if it still matches.
 */
#include "world/DragonDiamondWindow.h"

#include <string>

#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/GameUtils.h"
#include "world/CoinSpam.h"
#include "world/FlyingCoin.h"

namespace km {

KM_REGISTER_COMPONENT(DiamondDragonWindow);

void DiamondDragonWindow::Visit(FieldVisitor& v) {
    WindowWithDragon::Visit(v);
    v.Field("diamonds", diamonds);
    v.Field("buttonClaim", buttonClaim);
    v.Field("buttonClose", buttonClose);
}

void DiamondDragonWindow::Awake() {
    WindowWithDragon::Awake();
    claimed = true;
    Ref<DiamondDragonWindow> self(this);
    if (Button* b = buttonClaim.Get())
        b->onClick.AddListener([self] {
            if (DiamondDragonWindow* s = self.Get()) s->TryAd();
        });
    if (Button* b = buttonClose.Get())
        b->onClick.AddListener([self] {
            // Closing is ignored while a video runs, so the window is still open when the result
            // arrives.
            if (DiamondDragonWindow* s = self.Get(); s && !GameUtils::IsWatchingAd())
                s->StackBack();
        });
}

void DiamondDragonWindow::OpenUI() {
    // A repeated call must not raise opening_, or the result of a video already asked for would be
    // dropped.
    if (isOpen) return;
    AnimateUI::OpenUI();
    diamondGain = RemoteConfig::diamondDragonDiamondReward;
    if (Text* t = diamonds.Get()) t->SetText("<sprite=1> " + std::to_string(diamondGain));
    claimed = false;
    ++opening_;
}

void DiamondDragonWindow::TryAd() {
    if (GameUtils::IsWatchingAd()) return;
    GameUtils::DisplayAd(rewardedName, [self = Ref<DiamondDragonWindow>(this),
                                        opening = opening_](bool ok) {
        DiamondDragonWindow* s = self.Get();
        // A video asked for in opening 3 that ends in opening 4 neither pays nor closes the
        // window.
        if (!ok || !s || s->opening_ != opening) return;
        if (!s->claimed) {
            if (GameManager* gm = GameManager::Instance())
                gm->AddDiamonds(s->diamondGain, s->rewardedName);
            if (!Utils::IsShuttingDown())
                if (auto target = FlyingCoin::DiamondTarget()) {
                    const Vector3 from = (s->buttonClaim.Get() ? s->buttonClaim.Get()->gameObject()
                                                               : s->gameObject())
                                             ->transform()
                                             .position();
                    // Equal bounds make the number of flying diamonds match the payout, up to the
                    // burst's cap of 200.
                    CoinSpam::Burst(from, *target, FlyingCoin::DiamondPulser(), s->diamondGain,
                                    s->diamondGain, 1, true);
                }
        }
        s->claimed = true;
        s->StackBack();
    });
}

}  // namespace km
