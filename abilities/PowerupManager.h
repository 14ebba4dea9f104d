#pragma once
// The powerups of the game, the two slots they are fired from and the video that resets
// both slots' cooldowns. Slots hold indexes into `powerups`, saved as "SelectedPowerup1"
// (primary) and "SelectedPowerup2" (secondary); -1 is an empty slot.
//
// The armies a powerup acts on are those of the location open now (SpawnedLocation); with
// none open they are absent and a powerup finds no one to act on.

#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Button;
class EnemyArmy;
class GraphicsSwitch;
class HeroArmy;
class Image;
class Powerup;
class Timer;

class PowerupManager : public Component {
public:
    KM_COMPONENT(PowerupManager)

    static PowerupManager* Instance() { return instance_.Get(); }

    // ---- set in content ----
    std::vector<Ref<Powerup>> powerups;  // the first is the arrow rain the arrow booster fires
    Ref<Timer> primaryTimer, secondaryTimer;
    Ref<Image> primaryCover, secondaryCover;
    Ref<Image> primaryIcon, secondaryIcon;
    Ref<GraphicsSwitch> primarySwitch, secondarySwitch;  // 1 ready, 0 cooling down
    Ref<Button> primaryButton, secondaryButton;          // fire the slot's powerup

    Powerup* Primary() const;
    Powerup* Secondary() const;
    // Puts p into a slot: refused while p or the slot's powerup cools down (unless
    // ignoreCooldown), and when p is in the other slot.
    void SelectPowerup(Powerup* p, bool asSecondary, bool ignoreCooldown);
    bool PrimaryOnCooldown() const;
    bool SecondaryOnCooldown() const;
    // Both slots ready now.
    void ResetCooldown();
    void RedrawIcons();
    void UnleashCurrent();
    void UnleashSecondary();

    EnemyArmy* Enemies() const;
    HeroArmy* Heroes() const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Powerup* AtSlot(const char* key) const;
    void ShowSlot(Powerup* p, const Ref<Image>& cover, const Ref<Image>& icon,
                  const Ref<Timer>& timer);
    static inline Ref<PowerupManager> instance_;
};

// The button that resets both slots' cooldowns for a video.
class PowerupAd : public Component {
public:
    KM_COMPONENT(PowerupAd)
    Ref<GraphicsSwitch> graphicsSwitch;  // 1 while a reset would help
    bool CanWatch() const;
    void TryReset();
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
};

}  // namespace km
