#pragma once
// Bullet shapes that answer Bullet's support queries (the surface point farthest along a
// direction, what every ray cast and contact test asks for over and over) for less work with
// the very same numbers, and Bullet's exact ray test of one convex object made with them.
// Engine-private: it includes Bullet, so only the physics sources and their tests see it.

#include <btBulletCollisionCommon.h>

namespace km {

// A capsule whose support point comes from one inline computation in place of a virtual call
// for the core segment, another for the margin and two normalisations of the same direction.
// It does the operations of btCapsuleShape's core support and btConvexInternalShape's margin
// in their order, so every result agrees with a plain btCapsuleShape to the bit.
class BulletCapsule final : public btCapsuleShape {
public:
    BulletCapsule(btScalar radius, btScalar height) : btCapsuleShape(radius, height) {}
    btVector3 localGetSupportingVertex(const btVector3& direction) const override;
};

// The point that stands for a ray in Bullet's cast: a sphere of radius and margin zero. For
// any finite direction its support point is the origin (zero times the unit direction, added
// to zero, is +0), so it skips the normalisation Bullet's sphere makes first.
class BulletRayPoint final : public btSphereShape {
public:
    BulletRayPoint() : btSphereShape(0) { setMargin(0); }
    btVector3 localGetSupportingVertex(const btVector3& direction) const override;
};

// btCollisionWorld::rayTestSingle for a convex shape and a callback without Bullet's GJK ray
// flag, with the ray's point above: the same subsimplex cast from a fresh simplex, the same
// tests on its answer and the same result handed to the callback. The capsule's form calls
// its support directly, in place of through the shape's table.
void RayTestConvex(const btTransform& from, const btTransform& to, const btCollisionObject& object,
                   const btConvexShape& shape, const btTransform& pose, btCollisionWorld::RayResultCallback& cb);
void RayTestConvex(const btTransform& from, const btTransform& to, const btCollisionObject& object,
                   const BulletCapsule& shape, const btTransform& pose, btCollisionWorld::RayResultCallback& cb);

}  // namespace km
