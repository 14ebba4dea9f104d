#pragma once
// The premium upgrades the battle reads: their levels live in the store (whatever sells them
// writes them there; nothing in the game does so far), and the battle-speed upgrade acts through one shared permanent effect that
// every combatant of either side receives when it is enlisted.

#include "battle/StatusEffect.h"

namespace km {

class PremiumStats {
public:
    // Levels of the "Battle speed" and "Battle coins" upgrades, 0 while never bought.
    static int BattleSpeedLevel();
    static int CoinAmountLevel();
    // (1 + 0.02 × battle speed level) × the game state's timescale.
    static float BattleSpeedFactor();
    // Priority 10, permanent; scales walking and attack speed by BattleSpeedFactor, read at
    // every walk and strike so a purchase or a speed booster acts at once.
    static const StatusEffectPtr& battleSpeedEffect();
};

}  // namespace km
