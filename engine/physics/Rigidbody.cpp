/*
 * Holds a body's settings and hands them to the physics world of its scene, which does the
 * simulating. Enabling and disabling flip attached_ and then have the world rebuild the object's
 * colliders, while setters ask it for a lighter refresh. Without a world, settings and velocity
 * wait in the component.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace km {

KM_REGISTER_COMPONENT(Rigidbody);

void Rigidbody::Visit(FieldVisitor& v) {
    v.Field("mass", mass_);
    v.Field("useGravity", useGravity_);
    v.Field("isKinematic", isKinematic_);
    v.Field("drag", drag_);
    if (v.IsReading() && mass_ <= 0) v.Error("mass must be above 0");
    if (v.IsReading() && (drag_ < 0 || drag_ > 1)) v.Error("drag must be from 0 to 1");
}

void Rigidbody::Start() {
    if (!GetComponent<Collider>())
        Log::Warning("Rigidbody on '" + gameObject()->name() + "' has no collider on its object; it is not simulated");
}

void Rigidbody::OnEnable() {
    attached_ = true;
    if (auto* w = PhysicsWorld::Of(gameObject()->scene())) w->RebuildObject(*gameObject());
}

void Rigidbody::OnDisable() {
    auto* w = PhysicsWorld::Of(gameObject()->scene());
    // Read before attached_ and main_ are cleared, while this is still the body the world knows;
    // the value is kept in velocity_.
    if (w) velocity_ = w->Velocity(*this);
    attached_ = false;
    main_.Reset();
    // The colliders become static (or go, if they are being destroyed too).
    if (w) w->RebuildObject(*gameObject());
}

void Rigidbody::Changed() {
    // Setters may run before the component has an object; the new value is then just stored.
    if (!gameObject()) return;
    if (auto* w = PhysicsWorld::Of(gameObject()->scene())) w->RefreshBodySettings(*this);
}

void Rigidbody::SetMass(float m) {
    // Written as a negation so that NaN is refused along with zero and negative masses.
    if (!(m > 0)) return;
    mass_ = m;
    Changed();
}

void Rigidbody::SetUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    Changed();
}

void Rigidbody::SetKinematic(bool on) {
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    Changed();
}

void Rigidbody::SetDrag(float d) {
    drag_ = d < 0 ? 0 : (d > 1 ? 1 : d);
    Changed();
}

Vector3 Rigidbody::velocity() const {
    auto* w = gameObject() ? PhysicsWorld::Of(gameObject()->scene()) : nullptr;
    // velocity_ can still hold a speed from before the body turned kinematic, so it is masked
    // here.
    if (!w) return isKinematic_ ? Vector3{} : velocity_;
    return w->Velocity(*this);
}

void Rigidbody::SetVelocity(Vector3 v) {
    if (isKinematic_) return;
    auto* w = gameObject() ? PhysicsWorld::Of(gameObject()->scene()) : nullptr;
    if (w) w->SetVelocity(*this, v);
    else velocity_ = v;
}

}  // namespace km
