/*
 * Keeps collider settings and passes their changes on to the scene's PhysicsWorld. Enabling adds
 * the collider to that world and disabling removes it. The setters store a value and then call
 * Changed to have the shape rebuilt, while Visit moves the same fields to and from content.
 */
#include "engine/physics/Collider.h"

#include <algorithm>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/physics/PhysicsWorld.h"

namespace km {

KM_REGISTER_COMPONENT(CapsuleCollider);
KM_REGISTER_COMPONENT(SphereCollider);
KM_REGISTER_COMPONENT(BoxCollider);
KM_REGISTER_COMPONENT(PlaneCollider);

Collider::Collider() {
    // Shared by all kinds of collider; the first one made gets 1.
    static uint64_t created = 0;
    creation_ = ++created;
}

void Collider::Visit(FieldVisitor& v) {
    v.Field("center", center_);
    v.Field("isTrigger", isTrigger_);
}

void Collider::OnEnable() { PhysicsWorld::Ensure(gameObject()->scene()).Add(*this); }

void Collider::OnDisable() {
    if (auto* w = world_.Get()) w->Remove(*this);
}

void Collider::Changed() {
    // With no world to reach, the new value is just stored.
    if (auto* w = world_.Get()) w->Rebuild(*this);
}

void Collider::SetTrigger(bool on) {
    // An unchanged value returns early and spares a rebuild; the size setters rebuild on each
    // call.
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    Changed();
}

void Collider::SetCenter(Vector3 c) {
    if (center_ == c) return;
    center_ = c;
    Changed();
}

Rigidbody* Collider::attachedRigidbody() const {
    auto* w = world_.Get();
    return w ? w->BodyOf(*this) : nullptr;
}

void CapsuleCollider::SetRadius(float r) {
    // Negative sizes become 0 here, whereas a radius of 0 read from content is reported as an
    // error.
    radius_ = std::max(0.0f, r);
    Changed();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = std::max(0.0f, h);
    Changed();
}

void CapsuleCollider::Visit(FieldVisitor& v) {
    Collider::Visit(v);
    v.Field("radius", radius_);
    v.Field("height", height_);
    // Checked only when reading. A height of 0 passes, as a capsule shorter than its diameter is a
    // sphere.
    if (v.IsReading() && (radius_ <= 0 || height_ < 0)) v.Error("radius must be above 0 and height at least 0");
}

void SphereCollider::SetRadius(float r) {
    radius_ = std::max(0.0f, r);
    Changed();
}

void SphereCollider::Visit(FieldVisitor& v) {
    Collider::Visit(v);
    v.Field("radius", radius_);
    if (v.IsReading() && radius_ <= 0) v.Error("radius must be above 0");
}

void BoxCollider::SetSize(Vector3 s) {
    size_ = {std::max(0.0f, s.x), std::max(0.0f, s.y), std::max(0.0f, s.z)};
    Changed();
}

void BoxCollider::Visit(FieldVisitor& v) {
    Collider::Visit(v);
    v.Field("size", size_);
    if (v.IsReading() && (size_.x <= 0 || size_.y <= 0 || size_.z <= 0)) v.Error("size must be above 0 on every axis");
}

}  // namespace km
