#pragma once
// One upgradable property: a level kept in the store (the only copy, so every reader sees
// the same level), a maximum, a price per level and a text describing the effect at any
// level. Workshops and premium upgrades are made of these.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "workshop/Cost.h"

namespace km {

class LevelableStat {
public:
    using EffectText = std::function<std::string(int32_t level)>;
    using LevelChanged = std::function<void(int32_t oldLevel, int32_t newLevel)>;

    LevelableStat(std::string displayName, std::string saveName, std::shared_ptr<Cost> cost,
                  EffectText effectDescription, int32_t maxLevel, LevelChanged onChangeLevel = nullptr,
                  int32_t baseLevel = 0);

    std::string DisplayName;
    std::string SaveName;
    std::shared_ptr<Cost> LevelCost;  // asked with the level being left
    EffectText EffectDescription;
    int32_t MaxLevel = 0;
    LevelChanged onChangeLevel;  // may be empty
    int32_t baseLevel = 0;       // the level while nothing is stored

    int32_t Level() const;
    // Stores the level (not quick) and reports (old, new), even when they are equal. Checks
    // neither the maximum nor any payment: callers do.
    void SetLevel(int32_t value);
    bool IsMaxed() const { return Level() >= MaxLevel; }
    bool CanLevel() const;
    std::string Effect(int32_t level) const;
};

}  // namespace km
