/*
 * Keeps a stat's level in the save store alone, with no copy in memory, so each read sees the
 * latest stored value or else the base level.
 */
#include "workshop/LevelableStat.h"

#include <utility>

#include "core/SaveHandler.h"

namespace km {

LevelableStat::LevelableStat(std::string displayName, std::string saveName, std::shared_ptr<Cost> cost,
                             EffectText effectDescription, int32_t maxLevel, LevelChanged onChange,
                             int32_t base)
    : DisplayName(std::move(displayName)), SaveName(std::move(saveName)), LevelCost(std::move(cost)),
      EffectDescription(std::move(effectDescription)), MaxLevel(maxLevel), onChangeLevel(std::move(onChange)),
      baseLevel(base) {}

int32_t LevelableStat::Level() const { return SaveHandler::GetSavedInt(SaveName, baseLevel); }

void LevelableStat::SetLevel(int32_t value) {
    int32_t old = Level();
    // Stored before the callback, so listeners that read Level() get the new value. The range is
    // not checked here.
    SaveHandler::SetInt(SaveName, value, false);
    if (onChangeLevel) onChangeLevel(old, value);
}

bool LevelableStat::CanLevel() const {
    int32_t level = Level();
    // A stat without a cost can never be levelled.
    return level < MaxLevel && LevelCost && LevelCost->CanPay(level);
}

std::string LevelableStat::Effect(int32_t level) const {
    return EffectDescription ? EffectDescription(level) : std::string();
}

}  // namespace km
