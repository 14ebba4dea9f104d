/*
 * Moves a combatant towards `agentTarget` and drives its animators. Callers set a target and
 * speed; `Update` splits the frame into sub-steps, and in each one steering and politeness build
 * up `velocity`, which is applied to `position` and then cleared. `position` is a working copy of
 * the transform, read back before each move and written after it. The displacement over the whole
 * frame becomes `trueVelocity`, which feeds facing, animation and the politeness rays of the next
 * frame.
 */
#include "battle/EntityBody.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(EntityBody);

const Quaternion EntityBody::rotation45 = Quaternion::AngleAxis(45, Vector3::Up());
const Quaternion EntityBody::rotationNeg45 = Quaternion::AngleAxis(-45, Vector3::Up());
const Quaternion EntityBody::rotation90 = Quaternion::AngleAxis(90, Vector3::Up());
const Quaternion EntityBody::rotationNeg90 = Quaternion::AngleAxis(-90, Vector3::Up());
const Quaternion EntityBody::rotation60 = Quaternion::AngleAxis(60, Vector3::Up());

void EntityBody::Visit(FieldVisitor& v) {
    OffsetBody::Visit(v);
    v.Field("hand", hand);
    v.Field("largeness", largeness);
    v.Field("attackTypeCount", attackTypeCount);
    v.Field("winTypeCount", winTypeCount);
}

void EntityBody::Awake() {
    OffsetBody::Awake();
    IsPolite = true;
    // A lasting offset per body spreads units around the border line in `OwnBorderline`, so they
    // don't all queue at the same x.
    bufferZoneOffset = Random::Range(-2.5f, 2.5f);
    UpdateOffset();
    Radius = CapsuleRadius() * transform().localScale().y;
    GatherAnimators();
    shadowActive = false;
    // All three start at the spawn point, so the first frame measures no false velocity and the
    // body doesn't walk off to the origin.
    position = lastPos = agentTarget = transform().position();
    rotation = transform().rotation();
}

bool EntityBody::ReachedDestination(double dist) const {
    return static_cast<double>(Vector3::Distance(position, agentTarget)) < dist;
}

void EntityBody::SetBodyScaleX(float x) {
    GameObject* r = bodyRenderer.Get();
    Vector3 scale{x, 1, 1};
    if (r && r->transform().localScale() != scale) r->transform().SetLocalScale(scale);
}

void EntityBody::FaceLeft(bool overrideCooldown) {
    // The cooldown limits explicit turns to one per second unless overridden; turns made by
    // walking in `FaceAndAnimate` don't check it. Clearing `velocityTicks` makes walking earn its
    // next turn from zero.
    if (faceChangeCooldown > 0 && !overrideCooldown) return;
    SetBodyScaleX(-1);
    faceChangeCooldown = 1;
    velocityTicks = 0;
}

void EntityBody::FaceRight(bool overrideCooldown) {
    if (faceChangeCooldown > 0 && !overrideCooldown) return;
    SetBodyScaleX(1);
    faceChangeCooldown = 1;
    velocityTicks = 0;
}

void EntityBody::Blink(Vector3 pos) {
    trueVelocity = velocity = Vector3{};
    transform().SetPosition(pos);
    // `lastPos` moves along so the jump isn't measured as speed: 10 units in a 0.02 s frame would
    // read as 500 units per second. `agentTarget` stays, so the body heads for its old destination
    // unless given a new one.
    position = lastPos = pos;
}

float EntityBody::OwnBorderline() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    return (loc ? loc->BorderLine() : 0.0f) + bufferZoneOffset;
}

void EntityBody::ResetTrueVelocity() {
    lastPos = position;
    velocity = Vector3{};
}

void EntityBody::CopyFrom() {
    position = transform().position();
    rotation = transform().rotation();
}

void EntityBody::CopyTo() {
    // Writing an unchanged pose would still mark the whole rig (and its collider) as moved.
    Transform& t = transform();
    if (t.position() != position) t.SetPosition(position);
    if (t.rotation() != rotation) t.SetRotation(rotation);
}

// The layer shift is relative, so calls must pair up with `EnableCollider`; a second disable would
// move the object two layers further.
void EntityBody::DisableCollider() { gameObject()->SetLayer(gameObject()->layer() + 2); }
void EntityBody::EnableCollider() { gameObject()->SetLayer(gameObject()->layer() - 2); }

void EntityBody::Update() {
    SpawnedLocation* loc = SpawnedLocation::Current();
    if (loc && loc->PauseReasons > 0) return;
    float dt = Time::deltaTime();
    faceChangeCooldown -= dt;
    // `SetSpeed` caps only the upper side and `agentSpeed` can be written directly, so both signs
    // are limited here.
    if (std::fabs(agentSpeed) > speedLimit) agentSpeed = agentSpeed > 0 ? speedLimit : -speedLimit;

    // Enough steps that steering covers at most 1/8 unit in each: 0.1 s at speed 5 gives 4 steps
    // of 0.125. A speed of zero or below gives no steps, so the body stays put.
    int n = static_cast<int>(std::ceil(static_cast<double>(dt) * agentSpeed * 8.0));
    for (int i = 0; i < n; ++i) {
        if (decontrol == 0) {
            Vector3 direction = agentTarget - transform().position();
            // Inside 0.1 units steering stops, which keeps the body from overshooting its target
            // back and forth.
            if (ReachedDestination(0.1)) direction = Vector3{};
            velocity += direction.Normalized() * static_cast<float>(agentSpeed);
        }
        FaceAndAnimate();
        // Picks up moves made to the transform by others, such as physics, before the rays are
        // cast from `position` and the step is added.
        CopyFrom();
        if (IsPolite) Politeness();
        position += velocity * dt / static_cast<float>(n);
        CopyTo();
        velocity = Vector3{};
    }
    // A frame without elapsed time would divide by zero. `lastDirection` keeps the last real
    // heading, so a body at rest still has a direction to cast its rays in.
    if (dt > 0) {
        trueVelocity = (position - lastPos) / dt;
        if (trueVelocity.SqrMagnitude() != 0) lastDirection = trueVelocity;
    }
    lastPos = position;
    UpdateOffset();
}

void EntityBody::FaceAndAnimate() {
    if (velocity.x != 0 && decontrol == 0) {
        // Counts sub-steps in one direction and turns the sprite only after more than 10, so
        // jostling doesn't make it flicker. A step the other way restarts the count: from 7, one
        // leftward step gives -1. Speeds within 0.2 leave it unchanged.
        if (trueVelocity.x > 0.2f) velocityTicks = std::max(velocityTicks, 0) + 1;
        if (trueVelocity.x < -0.2f) velocityTicks = std::min(velocityTicks, 0) - 1;
        if (velocityTicks > 10) SetBodyScaleX(WalkReverse ? -1.0f : 1.0f);
        if (velocityTicks < -10) SetBodyScaleX(WalkReverse ? 1.0f : -1.0f);
    }
    float speed = trueVelocity.Magnitude() * (WalkReverse ? -1.0f : 1.0f);
    for (auto& ref : animators)
        if (Animator* a = ref.Get()) a->SetFloat("Speed", speed);
}

void EntityBody::Politeness() {
    // Looks along the last measured heading, not the current steering; a body that has never moved
    // has none and casts no rays.
    Vector3 dir = lastDirection.Normalized();
    if (dir.SqrMagnitude() == 0) return;
    const Vector3 rays[3] = {rotationNeg45 * dir, rotation45 * dir, dir};
    RaycastHit hits[3];
    const uint32_t blocked = PoliteRays(rays, hits);
    if (blocked & 1u) velocity += (rotationNeg90 * dir) * 0.3f;
    if (blocked & 2u) velocity += (rotation90 * dir) * 0.3f;
    if (blocked & 4u) {
        Vector3 normal = hits[2].normal;
        // For level unit vectors this is the sine of the angle between heading and surface normal.
        // Beyond 0.2, about 12 degrees off head-on, the body slides past. Closer to head-on it
        // stops for this sub-step, which also discards the nudges added above.
        float c = Vector3::Cross(dir, normal).y;
        if (c < -0.2f || c > 0.2f) velocity += (rotation60 * dir) * 0.3f;
        else velocity = Vector3{};
    }
}

// ---------------- animation ----------------

Animator* EntityBody::MainAnimator() const { return animators.empty() ? nullptr : animators[0].Get(); }

void EntityBody::GatherAnimators() {
    animators.clear();
    GameObject* root = bodyRenderer.Get();
    if (!root) return;
    std::vector<Animator*> found;
    root->GetComponentsInChildren<Animator>(found, false);
    // The first enabled animator found becomes the main one and alone receives attack and taunt
    // settings; the others only get `Speed` and freezing.
    for (auto* a : found)
        if (a->enabled()) animators.emplace_back(a);
}

// Stops the animation only; `Update` goes on moving the body.
void EntityBody::Freeze() {
    for (auto& ref : animators)
        if (Animator* a = ref.Get()) a->SetSpeed(0);
}

void EntityBody::UnFreeze() {
    for (auto& ref : animators)
        if (Animator* a = ref.Get()) a->SetSpeed(1);
}

void EntityBody::RenderAttack(double speed) {
    // Attack and taunt each clear the other's flag first, so the animator never has both set.
    DerenderTaunt();
    Animator* a = MainAnimator();
    if (!a) return;
    // The variant is chosen before the flag goes up, so the animator already has it when the
    // attack begins.
    a->SetInteger("AnimType", Random::Range(0, attackTypeCount));
    a->SetFloat("AttackSpeed", static_cast<float>(speed));
    a->SetBool("IsAttacking", true);
}

void EntityBody::DerenderAttack() {
    if (Animator* a = MainAnimator()) a->SetBool("IsAttacking", false);
}

void EntityBody::RenderTaunt() {
    DerenderAttack();
    Animator* a = MainAnimator();
    if (!a) return;
    a->SetInteger("AnimType", Random::Range(0, winTypeCount));
    a->SetBool("IsTaunting", true);
}

void EntityBody::DerenderTaunt() {
    if (Animator* a = MainAnimator()) a->SetBool("IsTaunting", false);
}

// ---------------- physics ----------------

float EntityBody::CapsuleRadius() const {
    auto* capsule = GetComponent<CapsuleCollider>();
    return capsule ? capsule->radius() : 0.0f;
}

Vector3 EntityBody::ColliderCenter() const {
    auto* capsule = GetComponent<CapsuleCollider>();
    return capsule ? capsule->center() : Vector3{};
}

void EntityBody::SetUseGravity(bool on) {
    if (auto* rb = GetComponent<Rigidbody>()) rb->SetUseGravity(on);
}

void EntityBody::SetColliderTrigger(bool trigger) {
    if (auto* c = GetComponent<Collider>()) c->SetTrigger(trigger);
}

// The three rays leave from one point with nothing moved between them, so they go as one fan.
// A ray whose nearest hit is this body itself counts as clear.
uint32_t EntityBody::PoliteRays(std::span<const Vector3, 3> directions, std::span<RaycastHit, 3> hits) const {
    Vector3 origin = position + Vector3::Up();
    // The ray length reaches 0.4 units past the body's own radius. Only the body's current layer
    // is tested, and ignoring triggers lets the living walk through the dead, whose colliders
    // `Entity::EnterDeathState` turns into triggers.
    uint32_t blocked = Physics::RaycastFan(origin, directions, Radius + 0.4f, hits,
                                           Physics::LayerBit(gameObject()->layer()), QueryTriggers::Ignore);
    for (size_t k = 0; k < hits.size(); ++k)
        if ((blocked & (1u << k)) && hits[k].gameObject() == gameObject()) blocked &= ~(1u << k);
    return blocked;
}

}  // namespace km
