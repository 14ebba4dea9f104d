#pragma once
// A superhero: a hero of its own template, weapon and AI that the player summons for 40
// seconds, after which it walks back to the hero army's spawn point and leaves. Its entity
// `name` is its display name and the stem of its save keys:
//   name               the end of its cooldown (WhenCanUse)
//   name_desummon      when the summoned superhero leaves
//   name_powerup_end   the end of the bought damage bonus
//   name_seen          the player has seen it unlocked
//   name_unlock        its diamond or video unlock
//   name_powerup_ads   videos already watched towards the damage bonus
// All deadlines are wall-clock dates, so they run on while the game is closed. A clock set
// back never leaves more than a full length to wait; a clock set forward simply ends them.
//
// The superhero manager keeps one dormant copy of every superhero (never on the field, never
// awake) for the selection screen to read; the copy on the field is built from the template
// when it is summoned. Both read the same saved state through the name.

#include <functional>
#include <memory>
#include <string>

#include "battle/Hero.h"
#include "engine/Clock.h"

namespace km {

class Cost;
class UnlockMethod;

class Superhero : public Hero {
public:
    KM_COMPONENT(Superhero)

    static constexpr float kSummonTime = 40;
    // Hits of a superhero whose bought bonus runs are multiplied by this.
    static constexpr double kPoweredUpDamage = 1.5;

    // ---- set in content ----
    float powerupLength = 30;  // seconds the bought damage bonus lasts
    std::string abilityDescription, damageDescription;
    std::string heroPowerupDescription = "<color=#FFA624>DMG x2</color>";
    std::string icon, abilityIcon, lockedAbilityIcon;  // sprite ids
    // The bar over the summoned superhero: it shrinks towards its left end as the stay runs
    // down (a bar without a sprite slides out to the left instead).
    Ref<GameObject> timer;
    std::string arrivalEffect;  // the effect template at its arrival; the manager's otherwise
    int unlockLevel = 5;
    int unlockDiamonds = 200;  // -1: not sold for diamonds
    int unlockAds = -1;        // -1: not unlocked by videos; wins over diamonds when both are set
    int powerupCostAds = 2;    // -1: the bonus is sold for diamonds instead
    int powerupCostDiamonds = -1;
    std::string enterSound = "SuperHeroResp";

    // ---- state ----
    bool isBacking = false;

    // ---- saved deadlines ----
    DateTime WhenCanUse() const;
    void SetWhenCanUse(DateTime value);
    DateTime WhenDesummoned() const;
    void SetWhenDesummoned(DateTime value);
    DateTime PowerupEnd() const;
    void SetPowerupEnd(DateTime value);
    bool HasSeen() const;
    void SetHasSeen(bool seen);

    // ---- derived ----
    // 300 s less 2 s per level of the premium hero-cooldown upgrade.
    float CurrentCooldownLength() const;
    // Seconds left / CurrentCooldownLength: 1 right after a summon, 0 or below when ready.
    float CooldownNormalized() const;
    bool OnCooldown() const { return CooldownNormalized() > 0; }
    // Seconds until it can be summoned again, 0 when ready.
    float CooldownLeft() const;
    static constexpr float SummonTime() { return kSummonTime; }
    // (WhenDesummoned − now) / 40.
    float SummonTimeLeftNormalized() const;
    bool IsPoweredUp() const;
    float PowerupLength() const { return powerupLength; }
    // Seconds of the bought bonus left, 0 when it does not run.
    float PowerupTimeLeft() const;
    bool IsSelected() const;
    bool IsUnlocked();
    bool IsAlertable();

    // Built on first use: the level unlock, with a video or diamond unlock beside it.
    UnlockMethod& Unlock();
    // The price of the damage bonus: videos, or diamonds when powerupCostAds is -1.
    Cost& PowerupCost();

    // Buys the damage bonus (the card's bonus button): nothing while it runs (done(false));
    // otherwise pays PowerupCost and, when paid, the bonus runs for powerupLength seconds.
    // done(paid) is called once, possibly later (a video).
    void TryBuyPowerup(std::function<void(bool)> done = {});

    // Sends the superhero off the field: it walks back to the spawn point and goes.
    void BanishAnimation();
    // A video ran `seconds` while it was on the field: its stay is that much longer.
    void OnAdTime(float seconds);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend class SuperheroManager;
    void HoldDeadlines();
    std::shared_ptr<UnlockMethod> unlock_;
    std::shared_ptr<Cost> powerupCost_;
    int adTimeSubscription_ = 0;
    float adTimeAdded_ = 0;  // seconds of video added to this stay
    float timerLeft_ = 0;    // the bar's local x when the stay began
    float timerWidth_ = 0;   // the bar sprite's full width, 0 without one
};

}  // namespace km
