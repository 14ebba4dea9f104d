#pragma once
// A falling projectile of the arrow-rain powerup: no caster, a share of the target's maximum
// health as damage (a twentieth of it on bosses), and a freeze or a burn for the frost and
// fire rains.

#include "battle/Projectile.h"
#include "engine/Math.h"

namespace km {

class RainProjectile : public Projectile {
public:
    KM_COMPONENT(RainProjectile)

    enum class Type { Frost = 0, Fire = 1, Normal = 2 };

    Type type = Type::Normal;
    Vector3 casterPos;
    Vector3 targetPos;
    float speed = 20;
    float minPercentHPDmg = 0.02f;
    float maxPercentHPDmg = 0.1f;

    void OnTargetHit() override;
    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
};

template <>
struct EnumNames<RainProjectile::Type> {
    static constexpr std::string_view names[] = {"Frost", "Fire", "Normal"};
};

}  // namespace km
