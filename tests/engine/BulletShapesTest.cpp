/*
 * Holds the engine's own capsule, ray point and convex ray test to Bullet's results, bit by bit
 * instead of within a tolerance. One test feeds a shared list of awkward and random directions to
 * both sides' support functions. The other builds random shapes and poses, casts each segment with
 * Bullet first, and then compares the engine's callbacks with Bullet's. The random engines have
 * fixed seeds, so a rerun of the same build meets the same cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/BulletShapes.h"

namespace km {
namespace {

// Bit for bit, so that a sign of zero or the last place of a float counts, and NaN equals NaN.
bool Same(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }
bool Same(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const btVector3& v) {
    char text[128];
    // Nine significant digits tell any two different finite floats apart, so a mismatch in the
    // last place still shows in the message.
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.x(), v.y(), v.z());
    return text;
}

// Directions of every size a solver meets, with the awkward ones: zero and negative zero,
// lengths either side of the two thresholds Bullet treats as "no direction", components
// whose squares overflow, and infinities and NaN.
std::vector<btVector3> Directions(std::mt19937& random, int count) {
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Worked sizes: 0.0099 squared is about 9.8e-5, just under 1e-4, while 3e19 squared is 9e38,
    // past the largest float of about 3.4e38. 1e-40 is subnormal and its square is zero.
    std::vector<btVector3> out = {{0, 0, 0},       {-0.0f, -0.0f, -0.0f}, {0, -0.0f, 0},     {1, 0, 0},
                                  {0, 1, 0},       {0, -1, 0},            {0, 1e-3f, 0},     {0, -0.0099f, 0},
                                  {0.01f, 0, 0},   {0, -0.01f, 0},        {1e-7f, 0, -1e-7f}, {0, 1.1e-7f, 0},
                                  {3e19f, 0, 0},   {0, -3e19f, 1},        {inf, 0, 0},       {0, -inf, 0},
                                  {nan, 0, 0},     {0, nan, 1},           {1e-40f, -1e-40f, 1e-40f}};
    // The exponent is drawn evenly, so tiny and huge vectors are as common as ordinary ones: 0.5
    // with exponent -3 becomes 0.0005.
    std::uniform_real_distribution<float> unit(-1, 1), exponent(-9, 9);
    for (int i = 0; i < count; ++i) {
        btVector3 v(unit(random), unit(random), unit(random));
        v *= std::pow(10.0f, exponent(random));
        // A random draw hardly ever gives an exact zero, so zeros are planted. Where both rules
        // apply, as at i = 0 and 77, only z is left.
        if (i % 7 == 0) v.setY(0);
        if (i % 11 == 0) v.setX(-0.0f);
        out.push_back(v);
    }
    return out;
}

TEST(BulletShapesTest, CapsuleAndRayPointSupportPointsAreBulletsToTheBit) {
    std::mt19937 random(11);
    const std::vector<btVector3> directions = Directions(random, 200000);
    struct Size {
        btScalar radius, height;
    };
    // Bullet's capsule height is the distance between the two cap centres, so height 0 is a plain
    // ball and both caps share one centre.
    const Size sizes[] = {{0.3f, 0.6f}, {0.45f, 0.0f}, {1e-3f, 2.5f}, {0.27f, 1.13f}};
    for (const Size& size : sizes) {
        const BulletCapsule fast(size.radius, size.height);
        const btCapsuleShape plain(size.radius, size.height);
        int wrong = 0;
        for (const btVector3& d : directions) {
            const btVector3 mine = fast.localGetSupportingVertex(d), bullet = plain.localGetSupportingVertex(d);
            // The counter moves only on a mismatch. The first five are printed and the rest just
            // counted, so a fault common to all directions does not flood the log.
            if (!Same(mine, bullet) && ++wrong <= 5)
                ADD_FAILURE() << "capsule r " << size.radius << " h " << size.height << " along " << Show(d)
                              << ": " << Show(mine) << " against Bullet's " << Show(bullet);
        }
        EXPECT_EQ(wrong, 0);
    }
    const BulletRayPoint point;
    btSphereShape plainPoint(0);
    // With radius and margin both zero, the sphere shrinks to its centre.
    plainPoint.setMargin(0);
    int wrong = 0;
    for (const btVector3& d : directions) {
        const btVector3 mine = point.localGetSupportingVertex(d), bullet = plainPoint.localGetSupportingVertex(d);
        if (!Same(mine, bullet) && ++wrong <= 5)
            ADD_FAILURE() << "point along " << Show(d) << ": " << Show(mine) << " against Bullet's " << Show(bullet);
    }
    EXPECT_EQ(wrong, 0);
}

// The ray test of one object, ours (through the shape's table, and on our own capsule) against
// Bullet's rayTestSingle on plain Bullet shapes:
// capsules upright, tilted and turned, balls and boxes, rays from inside, grazing, passing
// and falling short, and callbacks that already hold a nearer hit.
TEST(BulletShapesTest, ConvexRayTestFindsWhatBulletsFindsToTheBit) {
    std::mt19937 random(5);
    // C++ leaves the order of constructor arguments open, so calls side by side in one vector may
    // draw in another order under another compiler, and shape 17 there may be a different shape.
    auto between = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    int hits = 0, cases = 0;
    // Kind goes by s % 5 and turning by s % 3. These share no factor, so all 15 pairings come
    // round, 20 times each in 300 shapes.
    for (int s = 0; s < 300; ++s) {
        std::unique_ptr<btConvexShape> shape;
        std::unique_ptr<BulletCapsule> ours;  // for a capsule, our own of the same size
        const float r = between(0.05f, 0.8f);
        switch (s % 5) {
            case 0: shape = std::make_unique<btSphereShape>(r); break;
            case 1: shape = std::make_unique<btBoxShape>(btVector3(r, between(0.1f, 1), between(0.1f, 1))); break;
            default: {
                // Remainders 2 and 3 give true capsules, and 4 gives one of zero height.
                const float h = s % 5 == 4 ? 0.0f : between(0.1f, 2);
                shape = std::make_unique<btCapsuleShape>(r, h);
                ours = std::make_unique<BulletCapsule>(r, h);
            }
        }
        btTransform pose = btTransform::getIdentity();
        pose.setOrigin(btVector3(between(-20, 20), between(-1, 3), between(-20, 20)));
        if (s % 3 == 1) pose.setRotation(btQuaternion(btVector3(0, 1, 0), between(-3.2f, 3.2f)));
        if (s % 3 == 2)
            pose.setRotation(btQuaternion(btVector3(between(-1, 1), between(-1, 1), between(-1, 1)).normalized(),
                                          between(-3.2f, 3.2f)));
        // The object only points at the shape. The shape is declared earlier in the loop body and
        // so outlives it.
        btCollisionObject object;
        object.setCollisionShape(shape.get());
        object.setWorldTransform(pose);

        for (int k = 0; k < 400; ++k) {
            // Aim near the shape: from inside, through its core, past its rim or at nothing.
            const btVector3 target = pose.getOrigin() + btVector3(between(-1, 1), between(-1.2f, 1.2f), between(-1, 1)) *
                                                             (k % 4 == 0 ? 0.2f : between(0.3f, 1.5f));
            btVector3 along(between(-1, 1), k % 3 == 0 ? 0.0f : between(-0.5f, 0.5f), between(-1, 1));
            // A direction this short would be divided by almost nothing when normalized.
            if (along.length2() < 1e-6f) along.setValue(1, 0, 0);
            along.normalize();
            const float length = k % 5 == 0 ? between(2, 15) : between(0.2f, 1.6f);
            // The factor places the target along the ray. With length 10 and factor 1.2 the ray
            // starts 12 before the target and stops 2 short of it; with -0.2 it starts 2 past it.
            const btVector3 from = target - along * (length * between(-0.2f, 1.2f)), to = from + along * length;
            btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
            fromPose.setOrigin(from);
            toPose.setOrigin(to);

            btCollisionWorld::ClosestRayResultCallback bullet(from, to), mine(from, to), direct(from, to);
            // One draw is shared by all three callbacks, so they start equal. With 0.4, a hit at
            // 0.6 must be turned down by each.
            if (k % 6 == 5)
                bullet.m_closestHitFraction = mine.m_closestHitFraction = direct.m_closestHitFraction = between(0, 1);
            btCollisionWorld::rayTestSingle(fromPose, toPose, &object, shape.get(), pose, bullet);
            RayTestConvex(fromPose, toPose, object, *shape, pose, mine);
            if (ours) RayTestConvex(fromPose, toPose, object, *ours, pose, direct);
            ++cases;
            char where[256];
            std::snprintf(where, sizeof where, "shape %d ray %d from %s to %s", s, k, Show(from).c_str(), Show(to).c_str());
            for (const auto* found : {&mine, &direct}) {
                if (found == &direct && !ours) continue;
                const char* which = found == &mine ? "through the table" : "on our capsule";
                ASSERT_EQ(found->hasHit(), bullet.hasHit()) << where << " " << which;
                // The fraction is compared on a miss too, where it must still be the starting
                // value. Point and normal are compared only after a hit, because Bullet's callback
                // does not set them before one.
                ASSERT_TRUE(Same(found->m_closestHitFraction, bullet.m_closestHitFraction))
                    << where << " " << which << ": " << found->m_closestHitFraction << " against "
                    << bullet.m_closestHitFraction;
                if (!bullet.hasHit()) continue;
                ASSERT_TRUE(Same(found->m_hitNormalWorld, bullet.m_hitNormalWorld) &&
                            Same(found->m_hitPointWorld, bullet.m_hitPointWorld))
                    << where << " " << which << ": " << Show(found->m_hitPointWorld) << " "
                    << Show(found->m_hitNormalWorld) << " against " << Show(bullet.m_hitPointWorld) << " "
                    << Show(bullet.m_hitNormalWorld);
            }
            if (bullet.hasHit()) ++hits;
        }
    }
    // Of 120000 rays more than 24000 must hit, or agreement could come mostly from rays that miss.
    EXPECT_GT(hits, cases / 5) << "too few rays hit to test anything";
}

}  // namespace
}  // namespace km
