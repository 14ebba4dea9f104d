#pragma once
// Collision shapes. A collider on an object with a Rigidbody is that body's shape (the first
// collider on the object when there are several; the others follow the object without
// dynamics); a collider without one is static and follows its object's transform. A trigger
// is pass-through: it reports touches (see ITriggerListener) and pushes nothing.
//
// Sizes are in the object's local units and scale with the object's world scale. `center` is
// the shape's middle in the object's local space.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
public:
    enum class Kind { Capsule, Sphere, Box, Plane };

    Collider();

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool on);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    // The body this collider shapes, or nullptr for a static collider.
    Rigidbody* attachedRigidbody() const;

    virtual Kind kind() const = 0;
    // Kind-specific sizes before scaling: capsule (radius, height, 0), sphere (radius, 0, 0),
    // box (size), plane (0, 0, 0).
    virtual Vector3 dimensions() const = 0;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    // Rebuilds the shape after a size change.
    void Changed();

private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    Vector3 center_{};
    Ref<PhysicsWorld> world_;
    int slot_ = -1;
    // Order of creation among all colliders of the process. Equal overlaps and trigger calls
    // are ordered by it: handle slots are reused, so a handle says nothing about age.
    uint64_t creation_ = 0;
};

// Upright along the object's y axis. `height` is the whole length, caps included; a height
// below the diameter gives a sphere.
class CapsuleCollider final : public Collider {
public:
    KM_COMPONENT(CapsuleCollider)
    float radius() const { return radius_; }
    float height() const { return height_; }
    void SetRadius(float r);
    void SetHeight(float h);
    Kind kind() const override { return Kind::Capsule; }
    Vector3 dimensions() const override { return {radius_, height_, 0}; }
    void Visit(FieldVisitor& v) override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

class SphereCollider final : public Collider {
public:
    KM_COMPONENT(SphereCollider)
    float radius() const { return radius_; }
    void SetRadius(float r);
    Kind kind() const override { return Kind::Sphere; }
    Vector3 dimensions() const override { return {radius_, 0, 0}; }
    void Visit(FieldVisitor& v) override;

private:
    float radius_ = 0.5f;
};

class BoxCollider final : public Collider {
public:
    KM_COMPONENT(BoxCollider)
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);
    Kind kind() const override { return Kind::Box; }
    Vector3 dimensions() const override { return size_; }
    void Visit(FieldVisitor& v) override;

private:
    Vector3 size_{1, 1, 1};
};

// An endless ground: the plane through the object's position (plus `center`) whose normal is
// the object's up. Everything below it is solid, so nothing falls through however fast.
class PlaneCollider final : public Collider {
public:
    KM_COMPONENT(PlaneCollider)
    Kind kind() const override { return Kind::Plane; }
    Vector3 dimensions() const override { return {}; }
};

}  // namespace km
