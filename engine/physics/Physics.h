#pragma once
// The game's view of physics: queries and manual stepping on the physics world of the active
// scene. Every call is safe without a world (queries find nothing); the stepping calls create
// the world when there is none yet.
//
// Pointers in results are valid until the end of the frame; keep a Ref beyond that.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace km {

class Collider;
class GameObject;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;  // unit length, facing the ray
    float distance = 0;
    Collider* collider = nullptr;
    GameObject* gameObject() const;
};

// Triggers are pass-through, so rays ignore them unless asked; overlaps include them.
enum class QueryTriggers { Ignore, Include };

class Physics {
public:
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    static constexpr float kGravity = -9.81f;

    static constexpr uint32_t LayerBit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }
    // Bits of the named layers; unknown names add nothing.
    static uint32_t LayerMask(std::initializer_list<std::string_view> names);

    // The nearest collider on a layer in `layerMask` along the ray, within maxDistance.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
                        uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // Raycast along each of up to 32 directions from one origin, with the very results each
    // would give alone, for less than the rays one by one: bit k of the result is whether
    // directions[k] hit, and hits[k] (hits holds as many as directions) what it hit.
    static uint32_t RaycastFan(Vector3 origin, std::span<const Vector3> directions, float maxDistance,
                               std::span<RaycastHit> hits, uint32_t layerMask = kAllLayers,
                               QueryTriggers triggers = QueryTriggers::Ignore);
    // Every collider that touches the sphere, nearest first. The out form reuses its vector.
    static std::vector<Collider*> OverlapSphere(Vector3 centre, float radius, uint32_t layerMask = kAllLayers,
                                                QueryTriggers triggers = QueryTriggers::Include);
    static void OverlapSphere(Vector3 centre, float radius, std::vector<Collider*>& out,
                              uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Include);

    // While off, fixed steps do not move the world; only Simulate does. On by default.
    static bool autoSimulation();
    static void SetAutoSimulation(bool on);
    // Advances the world by dt now (in steps no longer than the fixed step) and delivers the
    // trigger calls it caused before returning.
    static void Simulate(float dt);
    // Stops every dynamic body.
    static void ClearAllVelocities();
    // Pushes transform changes made since the last step into the world. Queries and steps do
    // this themselves; it is here for callers that read bodies directly.
    static void SyncTransforms();
};

}  // namespace km
