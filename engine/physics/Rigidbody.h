#pragma once
// Makes its object's first collider a simulated body. Dynamic bodies fall (unless gravity is
// off), are pushed by what they touch and move their object; kinematic ones follow their
// object's transform and push dynamic bodies aside. Contacts never rotate a body: combatants
// stay upright, and the object's rotation is the game's to set.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Collider;
class PhysicsWorld;

class Rigidbody final : public Component {
public:
    KM_COMPONENT(Rigidbody)

    float mass() const { return mass_; }
    void SetMass(float m);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool on);
    // Linear damping per second, 0 to 1.
    float drag() const { return drag_; }
    void SetDrag(float d);

    // World units per second. Kinematic bodies report zero and ignore writes.
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);

    // The collider that shapes this body (nullptr while it has none).
    Collider* mainCollider() const { return main_.Get(); }

    void Visit(FieldVisitor& v) override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    void Changed();

    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    float drag_ = 0.0f;
    Vector3 velocity_{};     // kept while the body is not in a world
    bool attached_ = false;  // between OnEnable and OnDisable
    Ref<Collider> main_;
};

}  // namespace km
