#pragma once
// Battle abilities fired from the two slots on the battle screen. Each powerup is a scene
// object whose name keys its save entries; its cooldown is a wall-clock date in the save, so
// it cools down while the game is closed. A powerup is unlocked by level, diamonds or videos
// and then put into a slot by the PowerupManager.

#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class MultipleUnlock;

class Powerup : public Component {
public:
    KM_COMPONENT(Powerup)

    // ---- set in content ----
    std::string displayName;  // also the stem of the unlock's save name and spending label
    std::string dmgText, abilityText;
    std::string iconActive, iconLocked;
    int unlockLevel = 5;
    int unlockDiamonds = 200;  // -1: not sold for diamonds
    int unlockAds = -1;        // -1: not unlocked by videos
    std::string onStartSound;
    // Fires itself once, this many seconds after it starts (-1: never): for scenes that show
    // a powerup at work without a player, such as screenshot scenes.
    float unleashAfter = -1;

    // ---- state ----
    std::shared_ptr<MultipleUnlock> unlock;  // built when created
    bool wasOnCooldown = false;

    // Saved under the object's name; the earliest date when never used.
    DateTime WhenCanUse() const;
    void SetWhenCanUse(DateTime value);
    bool HasSeen() const;
    void SetHasSeen(bool seen);

    // 120 s less the premium powerup-cooldown level.
    float CurrentCooldown() const;
    // 1 right after use, falling to 0 when ready; 0 or below while ready.
    float CooldownNormalized() const;
    bool OnCooldown() const { return CooldownNormalized() > 0; }
    bool IsSelected() const;
    bool IsUnlocked() const;
    bool IsAlertable() const;

    // Starts the cooldown and the powerup's effect; false while cooling down or when the
    // effect refuses (the cooldown is spent then).
    virtual bool Unleash();

    // The particle effect `name` at `at` (under `parent`), from template `effectTemplate` when
    // the field's particle manager does not list the name: the abilities bring their own
    // effects to whichever battlefield is open. Null without a particle manager.
    static GameObject* SpawnAbilityEffect(const std::string& name,
                                          const std::string& effectTemplate, Vector3 at,
                                          GameObject* parent);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;

protected:
    // The base rule: false while cooling down or while the battle is paused, else the
    // cooldown starts.
    bool StartCooldown();
    // A clock set back would leave more than a full cooldown to wait; it is held to one.
    void HoldToFullCooldown();
};

}  // namespace km
