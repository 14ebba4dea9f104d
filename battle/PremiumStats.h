#pragma once
// The premium upgrades the battle and the abilities read. Their levels live in the store,
// written by the premium upgrade window that sells them; every reader asks the store, so a
// purchase acts at once. The battle-speed upgrade acts through one shared permanent effect
// that every combatant of either side receives when it is enlisted.

#include <string_view>

#include "battle/StatusEffect.h"

namespace km {

class PremiumStats {
public:
    static constexpr int kMaxLevel = 50;
    static constexpr std::string_view kHeroCooldownKey = "heroCooldown";
    static constexpr std::string_view kPowerupCooldownKey = "powerupCooldown";
    static constexpr std::string_view kCoinAmountKey = "battleCoins";
    static constexpr std::string_view kBattleSpeedKey = "battleSpeed";

    // Levels, 0 while never bought. A damaged save may hold any number; it reads as a level
    // between 0 and the maximum, so no cooldown turns negative and no speed runs away.
    static int HeroCooldownLevel();
    static int PowerupCooldownLevel();
    static int CoinAmountLevel();
    static int BattleSpeedLevel();

    // Superhero cooldown: 300 − 2 × level seconds (200 at the maximum).
    static float HeroCooldownSeconds();
    static float HeroCooldownSeconds(int level);
    // Powerup cooldown: 120 − level seconds (70 at the maximum).
    static float PowerupCooldownSeconds();
    static float PowerupCooldownSeconds(int level);
    // Kill rewards × (1 + 0.01 × battle coins level).
    static float CoinFactor();
    // (1 + 0.02 × battle speed level) × the game state's timescale.
    static float BattleSpeedFactor();
    // Priority 10, permanent; scales walking and attack speed by BattleSpeedFactor, read at
    // every walk and strike so a purchase or a speed booster acts at once.
    static const StatusEffectPtr& battleSpeedEffect();
};

}  // namespace km
