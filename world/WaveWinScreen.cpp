/*
 * Fills a reward window from a won wave and holds the battle while it shows. OpenForWave takes the
 * wave's figures, draws a reward and pauses the current location; CloseUI settles the reward,
 * releases the pause and notifies the enemy army.
 */
#include "world/WaveWinScreen.h"

#include <string>

#include "battle/EnemyArmy.h"
#include "battle/Wave.h"
#include "core/RemoteConfig.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/ui/Text.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(WaveWinScreen);

namespace {
void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}
}  // namespace

// 30 to 49 coins fly; 10 to 100 gold and one to three percent of the reward scale.
WaveWinScreen::WaveWinScreen()
    : RewardWindow({kPlacement, "win_wave", 30, 50}, 10, 100, static_cast<double>(0.01f),
                   static_cast<double>(0.03f)) {}

void WaveWinScreen::Visit(FieldVisitor& v) {
    RewardWindow::Visit(v);
    v.Field("killsDisplay", killsDisplay);
    v.Field("dmgDisplay", dmgDisplay);
    v.Field("coinsDisplay", coinsDisplay);
    v.Field("diamondsDisplay", diamondsDisplay);
}

void WaveWinScreen::Awake() {
    instance_ = Ref<WaveWinScreen>(this);
    RewardWindow::Awake();
}

void WaveWinScreen::OpenForWave(const Wave& wave) {
    // A second opening would add a pause reason that CloseUI, which releases one, could not take
    // back.
    if (isOpen) return;
    shownKills = 0;
    for (const Wave::EntityWithCount& e : wave.mobs) shownKills += e.count;
    shownWaveHP = wave.WaveHP();
    SetLabel(killsDisplay, std::to_string(shownKills));
    SetLabel(dmgDisplay, Utils::FormatAmount(shownWaveHP, 5, true));
    NewReward(RemoteConfig::winWaveDiamondReward, coinsDisplay, diamondsDisplay);
    OpenInStack();
    if (SpawnedLocation* loc = SpawnedLocation::Current()) {
        loc->SoftClose();
        heldLocation_ = Ref<SpawnedLocation>(loc);
    }
}

void WaveWinScreen::CloseUI() {
    // Closing a window that is not open must neither pay, release a pause nor send the army on.
    if (!isOpen) {
        AnimateUI::CloseUI();
        return;
    }
    AnimateUI::CloseUI();
    if (!claimed) TrueClaim(false);
    // Goes to the location that was paused, even if another has become current since.
    if (SpawnedLocation* loc = heldLocation_.Get()) loc->SoftOpen();
    heldLocation_ = {};
    // Comes after the release, so this window's own pause is gone when the army hears of the
    // close.
    if (SpawnedLocation* loc = SpawnedLocation::Current())
        if (EnemyArmy* enemies = loc->enemyArmy.Get()) enemies->OnWaveWinClose();
}

}  // namespace km
