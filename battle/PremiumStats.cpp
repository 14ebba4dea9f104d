#include "battle/PremiumStats.h"

#include "battle/GameStateLink.h"
#include "core/SaveHandler.h"
#include "core/Wrappers.h"

namespace km {

int PremiumStats::BattleSpeedLevel() { return SaveHandler::GetSavedInt("battleSpeed", 0); }
int PremiumStats::CoinAmountLevel() { return SaveHandler::GetSavedInt("battleCoins", 0); }

float PremiumStats::BattleSpeedFactor() {
    return (1.0f + 0.02f * static_cast<float>(BattleSpeedLevel())) * GameStateLink::Timescale();
}

const StatusEffectPtr& PremiumStats::battleSpeedEffect() {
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
