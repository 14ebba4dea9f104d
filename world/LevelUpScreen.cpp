#include "world/LevelUpScreen.h"

#include "abilities/PowerupAndHeroScreen.h"
#include "battle/BattleSounds.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(LevelUpScreen);

namespace {
constexpr float kAdButtonDelay = 1.0f;  // real seconds before the video button reacts
}  // namespace

// 20 to 29 coins fly; 90 to 100 gold and half a percent of the reward scale.
LevelUpScreen::LevelUpScreen()
    : RewardWindow({kPlacement, "level_up", 20, 30}, 90, 100, 0.5, static_cast<double>(0.55f)) {}

void LevelUpScreen::Visit(FieldVisitor& v) {
    RewardWindow::Visit(v);
    v.Field("coins", coins);
    v.Field("diamonds", diamonds);
}

void LevelUpScreen::Awake() {
    instance_ = Ref<LevelUpScreen>(this);
    RewardWindow::Awake();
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
    NewReward(RemoteConfig::levelupDiamondReward, coins, diamonds);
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

void LevelUpScreen::CloseUI() {
    if (!isOpen) {
        AnimateUI::CloseUI();
        return;
    }
    AnimateUI::CloseUI();
    if (!claimed) TrueClaim(false);
    if (GameManager* gm = GameManager::Instance()) gm->pauseLevel = false;
    // The reward is paid by now: the ability tutorials start as the window goes, at level 2
    // for the powerups and from level 7 for the superheroes.
    if (GameManager* gm = GameManager::Instance())
        if (PowerupAndHeroScreen* abilities = PowerupAndHeroScreen::Instance()) {
            if (gm->Level() == 2) abilities->StartPowertupTutorial();
            if (gm->Level() > 6) abilities->StartSuperheroTutorial();
        }
}

}  // namespace km
