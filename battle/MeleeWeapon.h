#pragma once
// A blade or club: at the strike moment it hits its target (crit roll, level factor, the
// wielder's given-damage and melee-hit hooks, the on-hit effects) and knocks it back.

#include <string>
#include <vector>

#include "battle/DamageSource.h"
#include "battle/Weapon.h"

namespace km {

class MeleeWeapon : public Weapon {
public:
    KM_COMPONENT(MeleeWeapon)

    float damage = 25;
    int strikes = 0;  // template slot; no rule reads it
    bool isMaxHPDamage = false;
    bool isModifiedByLevel = true;
    bool canCrit = true;
    std::vector<std::string> hitsounds = {"sword"};

    double DPS() const override { return damageOffset > 0 ? damage / (2.0 * damageOffset) : 0.0; }
    double Damage() const override { return damage; }
    bool Use(Entity* by, Entity* on, bool overrideReady) override;
    virtual void ApplyDamage(Entity* target, DamageSource& source);

    void Visit(FieldVisitor& v) override;

private:
    void Strike(Entity* by, Entity* on);
};

}  // namespace km
