/*
 * Turns saved upgrade levels into cooldowns and multipliers. Each value goes from the store
 * through the clamp in `LevelOf` into a short formula, and none is cached. Only the battle-speed
 * effect is kept, and its handlers compute the factor anew on each call.
 */
#include "battle/PremiumStats.h"

#include <algorithm>

#include "battle/GameStateLink.h"
#include "core/SaveHandler.h"
#include "core/Wrappers.h"

namespace km {

namespace {
int LevelOf(std::string_view key) {
    // A missing key reads as 0; a saved 70 becomes 50 and a saved -3 becomes 0.
    return std::clamp(SaveHandler::GetSavedInt(key, 0), 0, PremiumStats::kMaxLevel);
}
}  // namespace

int PremiumStats::HeroCooldownLevel() {
    return LevelOf(kHeroCooldownKey);
}
int PremiumStats::PowerupCooldownLevel() {
    return LevelOf(kPowerupCooldownKey);
}
int PremiumStats::CoinAmountLevel() {
    return LevelOf(kCoinAmountKey);
}
int PremiumStats::BattleSpeedLevel() {
    return LevelOf(kBattleSpeedKey);
}

float PremiumStats::HeroCooldownSeconds(int level) {
    // Level 10 gives 280 seconds. The argument is used as given; only the overload without one
    // goes through the clamp.
    return 300.0f - 2.0f * static_cast<float>(level);
}
float PremiumStats::HeroCooldownSeconds() {
    return HeroCooldownSeconds(HeroCooldownLevel());
}
float PremiumStats::PowerupCooldownSeconds(int level) {
    return 120.0f - static_cast<float>(level);
}
float PremiumStats::PowerupCooldownSeconds() {
    return PowerupCooldownSeconds(PowerupCooldownLevel());
}

float PremiumStats::CoinFactor() {
    return 1.0f + 0.01f * static_cast<float>(CoinAmountLevel());
}

float PremiumStats::BattleSpeedFactor() {
    // Level 25 with a timescale of 2 gives 1.5 × 2 = 3.
    return (1.0f + 0.02f * static_cast<float>(BattleSpeedLevel())) * GameStateLink::Timescale();
}

const StatusEffectPtr& PremiumStats::battleSpeedEffect() {
    // The lambda runs once, on first use, so all holders share one effect. Its handlers call
    // `BattleSpeedFactor` rather than capture a number, which would freeze the level at that
    // moment.
    static const StatusEffectPtr effect = [] {
        auto e = std::make_shared<StatusEffect>(10.0f, -1.0f);
        e->SetSpeedHook(StatusEffect::EffectHook::ModifySpeed, [](FloatWrapper& speed) {
            speed.value *= BattleSpeedFactor();
            return false;
        });
        e->SetSpeedHook(StatusEffect::EffectHook::ModifyAttackSpeed, [](FloatWrapper& speed) {
            speed.value *= BattleSpeedFactor();
            return false;
        });
        return e;
    }();
    return effect;
}

}  // namespace km
