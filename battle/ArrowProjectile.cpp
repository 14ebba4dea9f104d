/*
 * Flies an arrow along an arc whose end follows the target. Awake records the launch point and
 * angle, and the first Update measures the route and starts a progress value from 0 to 1. Later
 * updates blend launch point and target by that progress and add the arc's height, and LateUpdate
 * ends the arrow at 1.
 */
#include "battle/ArrowProjectile.h"

#include <cmath>

#include "battle/Entity.h"
#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(ArrowProjectile);

namespace {
// Brings an angle into the range above -pi up to and including pi.
float WrapPi(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}
}  // namespace

void ArrowProjectile::Visit(FieldVisitor& v) {
    Projectile::Visit(v);
    v.Field("goSpeed", goSpeed);
}

void ArrowProjectile::Awake() {
    float degrees = transform().rotation().EulerAngles().z;
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees <= -180.0f) degrees += 360.0f;
    // Kept from launch, since Update overwrites the rotation it was read from.
    startAngle = degrees * 0.017453292f;
    endAngle = -startAngle;
    angleDiff = WrapPi(-2.0f * startAngle);
    casterPos = transform().position();
}

void ArrowProjectile::Update() {
    Projectile::Update();
    if (gameObject()->IsDestroying()) return;
    Entity* t = target.Get();
    if (!init) {
        init = true;
        targetPos = t ? t->Center() : transform().position();
        routeLength = Vector3::Distance(transform().position(), t ? t->BodyPosition() : targetPos);
        float s = std::sin(startAngle);
        // A flat shot has no arc; the formula's infinite radius would poison the position.
        YScale = std::fabs(s) > 1e-4f ? routeLength / (2.0f * s) : 0.0f;
        // 10 units at speed 5 take 2 seconds; a speed of 0 or less gives a zero flight time
        // instead of a division by zero.
        float flight = goSpeed > 0 ? routeLength / goSpeed : 0.0f;
        travelProgress = AnimateFloat(0, flight, false);
        travelProgress.Set(1, false, true);
    }
    // Once the target is gone, the last known centre stays the end point.
    if (t) targetPos = t->Center();
    float p = travelProgress.Current();
    // For 45 degrees over 10 units, YScale is 10 / (2 * 0.707) = 7.07. Halfway the angle is 0, so
    // the height is (1 - 0.707) * 7.07 = 2.07; at progress 1 the angle is -45 degrees, the cosines
    // cancel and the arrow is on the target.
    Vector3 next = targetPos * p + casterPos * (1 - p) +
                   Vector3::Up() * ((std::cos(startAngle + angleDiff * p) - std::cos(startAngle)) * std::fabs(YScale));
    Vector3 step = next - transform().position();
    if (step.x != 0 || step.y != 0)
        transform().SetRotation(Quaternion::Euler(0, 0, std::atan2(step.y, step.x) * 57.29578f));
    transform().SetPosition(next);
}

void ArrowProjectile::LateUpdate() {
    if (init && travelProgress.Current() >= 1.0f && !gameObject()->IsDestroying()) DestroySelf();
}

}  // namespace km
