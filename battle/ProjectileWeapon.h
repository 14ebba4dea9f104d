#pragma once
// A bow or a staff: at the strike moment it launches a copy of its projectile template from
// `projectileSpawn` towards the target.

#include <string>
#include <vector>

#include "battle/Weapon.h"

namespace km {

class ProjectileWeapon : public Weapon {
public:
    KM_COMPONENT(ProjectileWeapon)

    std::string projectile;  // template id
    Ref<GameObject> projectileSpawn;
    std::vector<std::string> hitsounds = {"arrow"};

    double DPS() const override;
    double Damage() const override;
    bool Use(Entity* by, Entity* on, bool overrideReady) override;

    void Visit(FieldVisitor& v) override;

private:
    void Launch(Entity* by, Entity* on);
    double TemplateDamage() const;
    mutable double templateDamage_ = -1;  // read once from the projectile template
};

}  // namespace km
