/*
 * Builds the four premium stats and wires the window that sells them. CreateStats makes each stat
 * from a store key, a diamond price and a function that turns a level into its effect text. Awake
 * then hands one stat to each row and connects that row's button to TryLevelUp, which does the
 * paying and the levelling. The rows hold the same shared stats as the static members, so a window
 * made later shows the same objects.
 */
#include "workshop/PremiumUpgrades.h"

#include <string>

#include "battle/PremiumStats.h"
#include "core/RemoteConfig.h"
#include "core/Timer.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "presentation/GraphicsSwitch.h"
#include "workshop/Cost.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"

namespace km {

KM_REGISTER_COMPONENT(PremiumUpgrades);

namespace {

// Base 1, a tenth more per level (the single-precision tenth: with a base price of 15 the
// second level's raw price is a hair over 16.5 and rounds to 17), times the remote base price
// read at each evaluation.
std::shared_ptr<Cost> Price(std::string item) {
    // The growth factor is 1 at level 0 and about 2 at level 10, so with a remote base of 15
    // leaving level 10 costs about 30.
    auto cost =
        std::make_shared<RCCost>(1, std::move(item), Cost::LinearGrowth(static_cast<double>(0.1f)));
    cost->AddMultipler([](double p) {
        return p * static_cast<double>(static_cast<float>(RemoteConfig::priceMultipler));
    });
    return cost;
}

std::string Duration(float seconds) {
    return Timer::FormatTime(seconds, 0, 1, 2, false);
}
// One level is shown as one percent: level 7 reads "7%".
std::string Percent(int32_t level) {
    return std::to_string(level) + "%";
}

std::shared_ptr<LevelableStat> Stat(std::string name, std::string_view key, std::string item,
                                    LevelableStat::EffectText effect) {
    // No level-change callback is passed and the base level stays 0, so a stat with nothing stored
    // reads level 0.
    return std::make_shared<LevelableStat>(std::move(name), std::string(key),
                                           Price(std::move(item)), std::move(effect),
                                           PremiumStats::kMaxLevel);
}

}  // namespace

void PremiumUpgrades::CreateStats() {
    // The first stat stands for all four, since they are set together below; a second call keeps
    // the existing objects, which rows may already hold.
    if (heroCooldown) return;
    heroCooldown = Stat("Hero cooldown", PremiumStats::kHeroCooldownKey, "hero_cooldown",
                        [](int32_t l) { return Duration(PremiumStats::HeroCooldownSeconds(l)); });
    powerupCooldown =
        Stat("Powerup cooldown", PremiumStats::kPowerupCooldownKey, "powerup_cooldown",
             [](int32_t l) { return Duration(PremiumStats::PowerupCooldownSeconds(l)); });
    coinAmount = Stat("Battle coins", PremiumStats::kCoinAmountKey, "battle_coins", Percent);
    battleSpeed = Stat("Battle speed", PremiumStats::kBattleSpeedKey, "battle_speed", Percent);
}

void PremiumUpgrades::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("heroDisplay", heroDisplay);
    v.Field("powerupDisplay", powerupDisplay);
    v.Field("coinDisplay", coinDisplay);
    v.Field("speedDisplay", speedDisplay);
    v.Field("openButton", openButton);
    v.Field("closeButton", closeButton);
}

void PremiumUpgrades::Awake() {
    // Has to come before the rows are filled, or they would be given null stats and stay blank.
    CreateStats();
    // Each row's buy button sits on the object of its button graphics.
    auto show = [](const Ref<LevelableStatDisplay>& display,
                   const std::shared_ptr<LevelableStat>& stat) {
        LevelableStatDisplay* d = display.Get();
        if (!d) return;
        // Set before the button is looked up, so a row without a button still shows its stat.
        d->stat = stat;
        GraphicsSwitch* g = d->buttonGraphics.Get();
        Button* b = g ? g->gameObject()->GetComponent<Button>() : nullptr;
        if (!b) return;
        b->onClick.AddListener([display] {
            if (LevelableStatDisplay* row = display.Get()) row->TryLevelUp();
        });
    };
    show(heroDisplay, heroCooldown);
    show(powerupDisplay, powerupCooldown);
    show(coinDisplay, coinAmount);
    show(speedDisplay, battleSpeed);

    Ref<PremiumUpgrades> self(this);
    if (Button* b = openButton.Get())
        b->onClick.AddListener([self] {
            if (PremiumUpgrades* w = self.Get()) w->OpenInStack();
        });
    if (Button* b = closeButton.Get())
        b->onClick.AddListener([self] {
            PremiumUpgrades* w = self.Get();
            if (!w) return;
            // The stack is stepped back only when this window is on top of it; otherwise the
            // window closes itself and leaves the stack's top alone.
            if (w->IsTopOfStack())
                w->StackBack();
            else
                w->CloseUI();
        });
}

}  // namespace km
