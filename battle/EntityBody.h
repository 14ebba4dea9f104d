#pragma once
// The part of a combatant that moves and animates. The AI and the effects never move a
// combatant directly: they give its body a destination and a speed, and every frame the body
// steers there in sub-steps of 1/8 unit, sidesteps bodies in its way (politeness), writes the
// result to its object, measures its true velocity, turns its sprite to the direction of
// travel and feeds the animation controllers.

#include <cstdint>
#include <span>
#include <vector>

#include "battle/OffsetBody.h"
#include "engine/physics/Physics.h"

namespace km {

class Animator;

class EntityBody : public OffsetBody {
public:
    KM_COMPONENT(EntityBody)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Bodies;
    static constexpr float speedLimit = 15.0f;

    // Rotations about the vertical axis shared by all bodies.
    static const Quaternion rotation45, rotationNeg45, rotation90, rotationNeg90, rotation60;

    // ---- template-set ----
    Ref<GameObject> hand;  // where carried items sit
    float largeness = 1;
    int attackTypeCount = 1;
    int winTypeCount = 1;

    // ---- state ----
    Vector3 position;
    Vector3 velocity;  // accumulated within the current sub-step
    Quaternion rotation;
    Vector3 lastPos;
    Vector3 trueVelocity;
    Vector3 lastDirection;
    int velocityTicks = 0;  // facing hysteresis: + moving right, - moving left
    float bufferZoneOffset = 0;
    std::vector<Ref<Animator>> animators;
    bool shadowActive = false;
    float faceChangeCooldown = 0;
    bool IsPolite = true;
    bool WalkReverse = false;
    Vector3 agentTarget;
    double agentSpeed = 0;
    int decontrol = 0;  // > 0: no steering and no turning
    float Radius = 0;

    void SetSpeed(double f) { agentSpeed = f < speedLimit ? f : speedLimit; }
    void SetDestination(Vector3 target) { agentTarget = target; }
    bool ReachedDestination(double dist) const;
    void FaceLeft(bool overrideCooldown);
    void FaceRight(bool overrideCooldown);
    void Blink(Vector3 pos);
    void Freeze();
    void UnFreeze();
    void RenderAttack(double speed);
    void DerenderAttack();
    void RenderTaunt();
    void DerenderTaunt();
    void DisableCollider();
    void EnableCollider();
    float OwnBorderline() const;
    void ResetTrueVelocity();
    void CopyFrom();
    void CopyTo();
    Animator* MainAnimator() const;

    // ---- the physics body of the combatant ----
    // Centre offset of the capsule (zero without one).
    Vector3 ColliderCenter() const;
    void SetUseGravity(bool on);
    void SetColliderTrigger(bool trigger);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

private:
    void FaceAndAnimate();
    void Politeness();
    void GatherAnimators();
    void SetBodyScaleX(float x);
    // The politeness check's rays; bit k is set when directions[k] meets another body of its
    // own layer, and hits[k] then says where.
    uint32_t PoliteRays(std::span<const Vector3, 3> directions, std::span<RaycastHit, 3> hits) const;
    float CapsuleRadius() const;
};

}  // namespace km
