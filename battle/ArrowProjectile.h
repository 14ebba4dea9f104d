#pragma once
// An arrow: a homing circular arc from the launch point to the target's centre. The arc's
// chord subtends twice the launch angle, so an arrow shot at 45 degrees over 10 units peaks
// about 2.07 units above the straight line. The flight runs on real time; a completed flight
// ends the arrow (a miss if it never touched its target).

#include "battle/Projectile.h"
#include "core/AnimateFloat.h"
#include "engine/Math.h"

namespace km {

class ArrowProjectile : public Projectile {
public:
    KM_COMPONENT(ArrowProjectile)

    float goSpeed = 5;
    Vector3 casterPos;
    Vector3 targetPos;
    AnimateFloat travelProgress;
    float routeLength = 0;
    bool init = false;
    float YScale = 1;
    float startAngle = 0, endAngle = 0, angleDiff = 0;  // radians

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
};

}  // namespace km
