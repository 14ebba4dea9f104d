/*
 * Forwards each static physics call to the PhysicsWorld of the active scene, looked up anew every
 * time, so nothing is kept here between calls. Queries and clean-up calls settle for a neutral
 * answer when there is no world, while the stepping calls go through EnsureActive, which creates
 * one.
 */
#include "engine/physics/Physics.h"

#include "engine/Content.h"
#include "engine/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace km {

namespace {
// Null only when no scene is active.
PhysicsWorld* EnsureActive() {
    Scene* s = Scene::Active();
    return s ? &PhysicsWorld::Ensure(*s) : nullptr;
}
}  // namespace

GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }

uint32_t Physics::LayerMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    // Layers 8 and 9 give 0x100 | 0x200 = 0x300; an empty list gives 0, which matches no collider.
    for (auto n : names) mask |= LayerBit(Layers::FromName(n));
    return mask;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                      QueryTriggers triggers) {
    auto* w = PhysicsWorld::Active();
    // On a miss `hit` keeps its old contents, so read it only after true.
    return w && w->Raycast(origin, direction, maxDistance, hit, layerMask, triggers);
}

uint32_t Physics::RaycastFan(Vector3 origin, std::span<const Vector3> directions, float maxDistance,
                             std::span<RaycastHit> hits, uint32_t layerMask, QueryTriggers triggers) {
    auto* w = PhysicsWorld::Active();
    return w ? w->RaycastFan(origin, directions, maxDistance, hits, layerMask, triggers) : 0;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
    std::vector<Collider*> out;
    OverlapSphere(centre, radius, out, layerMask, triggers);
    return out;
}

void Physics::OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                            QueryTriggers triggers) {
    // Cleared here too, so a reused vector holds no stale colliders when there is no world.
    out.clear();
    if (auto* w = PhysicsWorld::Active()) w->OverlapSphere(centre, radius, out, layerMask, triggers);
}

bool Physics::autoSimulation() {
    auto* w = PhysicsWorld::Active();
    // Without a world this reports the default, on.
    return !w || w->autoSimulation();
}

void Physics::SetAutoSimulation(bool on) {
    // The flag lives in the world, so one must exist to remember it.
    if (auto* w = EnsureActive()) w->SetAutoSimulation(on);
}

void Physics::Simulate(float dt) {
    // A dt that is zero, negative or not finite steps nothing, yet still creates the world.
    if (auto* w = EnsureActive()) w->Simulate(dt);
}

void Physics::ClearAllVelocities() {
    if (auto* w = PhysicsWorld::Active()) w->ClearAllVelocities();
}

void Physics::SyncTransforms() {
    if (auto* w = PhysicsWorld::Active()) w->SyncTransforms();
}

}  // namespace km
