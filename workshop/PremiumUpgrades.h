#pragma once
// The premium upgrade window: four global upgrades bought with diamonds (shorter superhero
// and powerup cooldowns, more gold per kill, a faster battle), 50 levels each. The stats are
// static and kept in the store, so the battle and the abilities read their levels through
// PremiumStats without the window; the window builds them, shows them and sells them.

#include <memory>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "presentation/AnimateUI.h"

namespace km {

class Button;
class LevelableStat;
class LevelableStatDisplay;

class PremiumUpgrades : public AnimateUI {
public:
    KM_COMPONENT(PremiumUpgrades)

    static inline std::shared_ptr<LevelableStat> heroCooldown;
    static inline std::shared_ptr<LevelableStat> powerupCooldown;
    static inline std::shared_ptr<LevelableStat> coinAmount;
    static inline std::shared_ptr<LevelableStat> battleSpeed;
    // Builds the four stats once; the window does it when it is created.
    static void CreateStats();

    Ref<LevelableStatDisplay> heroDisplay, powerupDisplay, coinDisplay, speedDisplay;
    Ref<Button> openButton;  // elsewhere on screen: opens the window in the stack
    Ref<Button> closeButton;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
};

}  // namespace km
