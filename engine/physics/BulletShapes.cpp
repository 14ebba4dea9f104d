#include "engine/physics/BulletShapes.h"

#include <BulletCollision/NarrowPhaseCollision/btConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

namespace km {

btVector3 BulletCapsule::localGetSupportingVertex(const btVector3& direction) const {
    const btScalar x = direction.x(), y = direction.y(), z = direction.z();
    const btScalar length2 = x * x + y * y + z * z;

    // The core: the end of the axis segment farther along the direction taken as a unit
    // vector, or along +x when the direction is too short to tell.
    btScalar ux = 1, uy = 0, uz = 0, inverse = 0;
    const bool unit = !(length2 < btScalar(0.0001));
    if (unit) {
        inverse = btScalar(1) / std::sqrt(length2);
        ux = x * inverse;
        uy = y * inverse;
        uz = z * inverse;
    }
    const int up = getUpAxis();
    const btScalar half = m_implicitShapeDimensions[up];
    btVector3 support(0, 0, 0);
    btScalar best = -BT_LARGE_FLOAT;
    for (const btScalar end : {half, -half}) {
        btVector3 tip(0, 0, 0);
        tip[up] = end;
        const btScalar along = tip.x() * ux + tip.y() * uy + tip.z() * uz;
        if (along > best) {
            best = along;
            support = tip;
        }
    }

    // The margin (the radius) along the unit direction, or along the normalised (-1, -1, -1)
    // when the direction is all but zero. A NaN margin is added as well, as Bullet does.
    const btScalar margin = m_collisionMargin;
    if (margin != btScalar(0)) {
        btScalar nx, ny, nz;
        if (length2 < SIMD_EPSILON * SIMD_EPSILON) {
            btVector3 fallback(-1, -1, -1);
            fallback.normalize();
            nx = fallback.x();
            ny = fallback.y();
            nz = fallback.z();
        } else {
            const btScalar r = unit ? inverse : btScalar(1) / std::sqrt(length2);
            nx = x * r;
            ny = y * r;
            nz = z * r;
        }
        support.setValue(support.x() + margin * nx, support.y() + margin * ny, support.z() + margin * nz);
    }
    return support;
}

btVector3 BulletRayPoint::localGetSupportingVertex(const btVector3& direction) const {
    if (std::isfinite(direction.x()) && std::isfinite(direction.y()) && std::isfinite(direction.z()))
        return btVector3(0, 0, 0);
    return btSphereShape::localGetSupportingVertex(direction);  // NaN in, NaN out, as Bullet has it
}

namespace {

// btSubsimplexConvexCast::calcTimeOfImpact line for line, for the ray's point against a target
// whose support is called directly where its type is known: the same operations in the same
// order, with the same simplex solver calls.
template <class Target>
bool CastPoint(const Target& target, btVoronoiSimplexSolver& simplex, const btTransform& fromA,
               const btTransform& toA, const btTransform& fromB, const btTransform& toB,
               btConvexCast::CastResult& result) {
    const BulletRayPoint point;
    simplex.reset();
    const btVector3 linVelA = toA.getOrigin() - fromA.getOrigin();
    const btVector3 linVelB = toB.getOrigin() - fromB.getOrigin();
    btScalar lambda = 0;
    btTransform interpolatedA = fromA, interpolatedB = fromB;
    const btVector3 r = linVelA - linVelB;
    btVector3 supportA = fromA(point.localGetSupportingVertex(-r * fromA.getBasis()));
    btVector3 supportB = fromB(target.localGetSupportingVertex(r * fromB.getBasis()));
    btVector3 v = supportA - supportB;
    int maxIter = result.m_subSimplexCastMaxIterations;
    btVector3 n(0, 0, 0);
    btScalar dist2 = v.length2();
    while (dist2 > result.m_subSimplexCastEpsilon && maxIter--) {
        supportA = interpolatedA(point.localGetSupportingVertex(-v * interpolatedA.getBasis()));
        supportB = interpolatedB(target.localGetSupportingVertex(v * interpolatedB.getBasis()));
        btVector3 w = supportA - supportB;
        const btScalar vDotW = v.dot(w);
        if (lambda > btScalar(1)) return false;
        if (vDotW > btScalar(0)) {
            const btScalar vDotR = v.dot(r);
            if (vDotR >= -(SIMD_EPSILON * SIMD_EPSILON)) return false;
            lambda = lambda - vDotW / vDotR;
            interpolatedA.getOrigin().setInterpolate3(fromA.getOrigin(), toA.getOrigin(), lambda);
            interpolatedB.getOrigin().setInterpolate3(fromB.getOrigin(), toB.getOrigin(), lambda);
            w = supportA - supportB;
            n = v;
        }
        // Like GJK, a vertex already (nearly) in the simplex is not added again.
        if (!simplex.inSimplex(w)) simplex.addVertex(w, supportA, supportB);
        dist2 = simplex.closest(v) ? v.length2() : btScalar(0);
    }
    result.m_fraction = lambda;
    result.m_normal = n.length2() >= SIMD_EPSILON * SIMD_EPSILON ? n.normalized() : btVector3(0, 0, 0);
    // No time of impact for motion away from the normal.
    if (result.m_normal.dot(r) >= -result.m_allowedPenetration) return false;
    btVector3 hitA, hitB;
    simplex.compute_points(hitA, hitB);
    result.m_hitPoint = hitB;
    return true;
}

template <class Target>
void RayTest(const btTransform& from, const btTransform& to, const btCollisionObject& object, const Target& shape,
             const btTransform& pose, btCollisionWorld::RayResultCallback& cb) {
    btConvexCast::CastResult result;
    result.m_fraction = cb.m_closestHitFraction;
    btVoronoiSimplexSolver simplex;
    if (!CastPoint(shape, simplex, from, to, pose, pose, result)) return;
    // A hit needs a usable normal and must come nearer than the nearest so far.
    if (!(result.m_normal.length2() > btScalar(0.0001)) || !(result.m_fraction < cb.m_closestHitFraction)) return;
    result.m_normal.normalize();
    btCollisionWorld::LocalRayResult local(&object, nullptr, result.m_normal, result.m_fraction);
    cb.addSingleResult(local, true);
}

}  // namespace

void RayTestConvex(const btTransform& from, const btTransform& to, const btCollisionObject& object,
                   const btConvexShape& shape, const btTransform& pose, btCollisionWorld::RayResultCallback& cb) {
    RayTest(from, to, object, shape, pose, cb);
}

void RayTestConvex(const btTransform& from, const btTransform& to, const btCollisionObject& object,
                   const BulletCapsule& shape, const btTransform& pose, btCollisionWorld::RayResultCallback& cb) {
    RayTest(from, to, object, shape, pose, cb);
}

}  // namespace km
