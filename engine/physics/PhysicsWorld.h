#pragma once
// The physics world of one scene, on Bullet (kept out of this header). It lives on a hidden
// persistent object "PhysicsWorld" of its scene, made the first time a collider wakes up (or
// by Ensure, which a boot calls to have it in place before the first frame), and dies with
// the scene. It installs itself in the Engine that runs its scene:
//
//   FixedStep       after the FixedUpdate hooks of each fixed step: sync moved objects into
//                   the world, step it (unless automatic stepping is off), write dynamic
//                   bodies back to their objects, collect trigger touches;
//   AfterFixedStep  deliver the collected trigger calls.
//
// A world made during a frame joins the engine at its Start, since the engine may be walking
// its system list at that moment.

#include <memory>
#include <span>
#include <vector>

#include "engine/Backend.h"
#include "engine/Component.h"
#include "engine/physics/Physics.h"

namespace km {

class Collider;
class Engine;
class Rigidbody;
class Scene;

class PhysicsWorld final : public Component, public IFrameSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The world of a scene, or nullptr.
    static PhysicsWorld* Of(const Scene& scene);
    // ...made if it does not exist yet.
    static PhysicsWorld& Ensure(Scene& scene);
    // The world of the active scene, or nullptr.
    static PhysicsWorld* Active();

    bool autoSimulation() const { return autoSimulation_; }
    void SetAutoSimulation(bool on) { autoSimulation_ = on; }
    Vector3 gravity() const;
    void SetGravity(Vector3 g);

    void Simulate(float dt);
    void ClearAllVelocities();
    void SyncTransforms();
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggers triggers);
    uint32_t RaycastFan(Vector3 origin, std::span<const Vector3> directions, float maxDistance,
                        std::span<RaycastHit> hits, uint32_t layerMask, QueryTriggers triggers);
    void OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                       QueryTriggers triggers);
    // Colliders in the world (tests, diagnostics).
    size_t ColliderCount() const;

    // Frame hooks.
    void FixedStep(float dt) override;
    void AfterFixedStep() override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Called by colliders and bodies.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Rebuild(Collider& c);
    void RebuildObject(GameObject& g);
    Rigidbody* BodyOf(const Collider& c) const;
    Vector3 Velocity(const Rigidbody& rb) const;
    void SetVelocity(Rigidbody& rb, Vector3 v);
    void RefreshBodySettings(Rigidbody& rb);

    // Opaque: Bullet lives in there, out of every header.
    struct Impl;

private:
    void Register();
    void Step(float dt);
    void Deliver();

    std::unique_ptr<Impl> impl_;
    Engine* engine_ = nullptr;
    bool autoSimulation_ = true;
};

}  // namespace km
