/*
 * Drives the physics engine through a headless game and checks what comes out: resting positions,
 * ray hits, overlap lists and trigger calls. Each test gets a new world from the fixture, fills it
 * with capsules and other shapes, steps it, and compares object positions or query results with
 * numbers worked out from the shapes' sizes. The layer table is shared static state, so the
 * fixture loads it before a test and resets it afterwards. Layer indices are looked up only after
 * that load, and objects are made after both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/TriggerListener.h"

namespace km {
namespace {

// "c" + std::to_string(i) at -O2 trips a false -Wrestrict in GCC 12's string headers.
std::string Numbered(const char* prefix, long n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// Most expected numbers below come from these two sizes. A capsule standing at x = 2 has its near
// side at 2 - 0.3 = 1.7, and its straight core runs from y 0.3 to 0.9, so a ray at y 0.6 meets the
// side squarely.
constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.2f;

// Records the trigger calls its object hears, by the other object's name.
class TriggerProbe : public Component, public ITriggerListener {
public:
    std::vector<std::string> calls;
    int stays = 0;
    // Optional, and run after the call is recorded. A handler may destroy the other object, so its
    // name has to be read first.
    std::function<void(Collider&)> onEnter;
    void OnTriggerEnter(Collider& other) override {
        calls.push_back("enter " + other.gameObject()->name());
        if (onEnter) onEnter(other);
    }
    // Counts steps over all touching colliders together, so it equals the number of steps inside
    // only while a single collider is in the zone.
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider& other) override { calls.push_back("exit " + other.gameObject()->name()); }
};

// Prints four decimals, so two vectors that differ only in their last bits look the same in a
// failure message. A text longer than the buffer is cut off by snprintf instead of overrunning it.
std::string Show(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return text;
}

// One headless world where a frame is exactly one fixed step, with the game's layer matrix.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        // A fatal failure here makes gtest skip the test body, so no test runs with layer indices
        // left at -1 by a failed load.
        ASSERT_TRUE(PhysicsLayers::LoadFile(KETTLEMARK_SOURCE_DIR "/content/physics/layers.json", errors))
            << (errors.empty() ? "" : errors[0]);
        hero = Layers::FromName("Hero");
        enemy = Layers::FromName("Enemy");
        ground = Layers::FromName("Ground");
    }
    // The layer table outlives the fixture. Without the reset, the names and collision pairs of
    // one test would still be in force when the next begins.
    void TearDown() override { PhysicsLayers::Reset(); }

    static HeadlessGame::Options OneStepFrames() {
        HeadlessGame::Options o;
        // With the frame as long as the fixed step, game.Step(n) advances physics by exactly n
        // steps. The step is 0.02 s, so 50 frames are one second.
        o.frameDelta = Time::kFixedDeltaTime;
        return o;
    }
    // Built together with the fixture, and so before SetUp loads the layers. Tests must not rely
    // on layer names in anything that happens while the game is constructed.
    HeadlessGame game{OneStepFrames()};
    // -1 is also what Layers::FromName returns for a name it does not know.
    int hero = -1, enemy = -1, ground = -1;

    Scene& scene() { return game.scene(); }

    // The plane gets no Rigidbody, so it stays put and holds up whatever lands on it. The tests
    // expect a resting body's feet at y = 0.
    GameObject* Ground() {
        GameObject* g = scene().CreateObject("Ground");
        g->SetLayer(ground);
        g->AddComponent<PlaneCollider>();
        return g;
    }
    // A combatant-like body: feet at the object's origin.
    GameObject* Capsule(const std::string& name, Vector3 at, int layer, bool body = true) {
        GameObject* g = scene().CreateObject(name);
        g->SetLayer(layer);
        g->transform().SetPosition(at);
        if (body) g->AddComponent<Rigidbody>();
        auto* c = g->AddComponent<CapsuleCollider>();
        c->SetRadius(kRadius);
        c->SetHeight(kHeight);
        // Raising the centre by half the height (0.6) makes the shape span y 0 to 1.2 above the
        // origin. That is why a body resting on the ground has a position of y = 0 and not 0.6.
        c->SetCenter({0, kHeight / 2, 0});
        return g;
    }
    static Vector3 Pos(GameObject* g) { return g->transform().position(); }
    // Distance in the ground plane, with height ignored: (0, 0, 0) and (0.1, 0.5, 0) are 0.1
    // apart. Pushing apart is judged by this, so a small difference in resting height does not
    // count.
    static float Flat(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

TEST_F(PhysicsTest, SixtyCapsulesDroppedOnThePlaneSettleWithoutJitterOrTunnelling) {
    Ground();
    std::vector<GameObject*> bodies;
    for (int i = 0; i < 60; ++i) {
        // Ten columns and six rows, 0.8 apart, which is more than the 0.6 diameter, so no two
        // capsules start out overlapping. The height varies from 0.2 to 5.2 so that they land at
        // different times. For i = 23: x = 3 * 0.8 - 4 = -1.6, z = 2 * 0.8 - 2 = -0.4, and 161 %
        // 11 = 7 gives y = 0.2 + 3.5 = 3.7.
        float x = static_cast<float>(i % 10) * 0.8f - 4.0f;
        float z = static_cast<float>(i / 10) * 0.8f - 2.0f;
        float y = 0.2f + static_cast<float>((i * 7) % 11) * 0.5f;
        bodies.push_back(Capsule(Numbered("c", i), {x, y, z}, hero));
    }
    // A few are thrown down hard: an endless plane must still hold them.
    for (int i = 0; i < 60; i += 13) bodies[i]->GetComponent<Rigidbody>()->SetVelocity({0, -60, 0});

    game.Step(150);  // 3 s
    std::vector<Vector3> settled;
    for (auto* b : bodies) settled.push_back(Pos(b));
    // One more second after settling. Comparing positions across it catches slow creeping or
    // trembling that a single look at the height would miss.
    game.Step(50);
    for (size_t i = 0; i < bodies.size(); ++i) {
        Vector3 p = Pos(bodies[i]);
        EXPECT_NEAR(p.y, 0.0f, 0.02f) << bodies[i]->name() << " rests at " << Show(p);
        EXPECT_LT((p - settled[i]).Magnitude(), 1e-3f) << bodies[i]->name() << " still moves: " << Show(settled[i])
                                                        << " -> " << Show(p);
        EXPECT_LT(bodies[i]->GetComponent<Rigidbody>()->velocity().Magnitude(), 0.01f) << bodies[i]->name();
    }
}

TEST_F(PhysicsTest, BodiesPlacedOverlappingArePushedApartAndWriteBackToTheirObjects) {
    Ground();
    GameObject* a = Capsule("a", {0, 0, 0}, hero);
    // The centres start hypot(0.1, 0.05), about 0.11, apart, while two capsules need 0.6 to be
    // clear of each other. The check allows 0.02 of remaining overlap.
    GameObject* b = Capsule("b", {0.1f, 0, 0.05f}, enemy);
    game.Step(50);
    EXPECT_GT(Flat(Pos(a), Pos(b)), 2 * kRadius - 0.02f) << Show(Pos(a)) << " vs " << Show(Pos(b));

    // Setting an object's position moves its body; the next steps push the pair apart again.
    b->transform().SetPosition(Pos(a) + Vector3{0.05f, 0, 0});
    game.Step(50);
    EXPECT_GT(Flat(Pos(a), Pos(b)), 2 * kRadius - 0.02f) << Show(Pos(a)) << " vs " << Show(Pos(b));
    EXPECT_NEAR(Pos(a).y, 0.0f, 0.02f);
    EXPECT_NEAR(Pos(b).y, 0.0f, 0.02f);
}

TEST_F(PhysicsTest, BodiesTwoLayersUpStandOnTheGroundButPassThroughTheirNormalLayer) {
    Ground();
    GameObject* a = Capsule("a", {0, 0, 0}, hero);
    // Starts half a unit up so that it has to land on the ground, and only 0.1 to the side, well
    // inside the 0.6 at which the two would push each other if their layers collided.
    GameObject* b = Capsule("b", {0.1f, 0.5f, 0}, hero + 2);
    game.Step(50);
    EXPECT_NEAR(Pos(b).y, 0.0f, 0.02f) << "the hidden body fell through the ground";
    EXPECT_NEAR(Flat(Pos(a), Pos(b)), 0.1f, 0.01f) << "the hidden body was pushed by a body of the normal layer";

    // The layer is changed on a live object, so its existing collider must take up the new
    // collision pairs without being made again.
    b->SetLayer(hero);  // back on the normal layer: the pair is pushed apart
    game.Step(50);
    EXPECT_GT(Flat(Pos(a), Pos(b)), 2 * kRadius - 0.02f);
}

TEST_F(PhysicsTest, RaycastReportsTheNearestHitOnTheRequestedLayersOnly) {
    Ground();
    // Along the ray the shapes stand at x = 0.6 (trigger zone), 1 (enemy), 2 and 4 (heroes). Each
    // filter in the table therefore uncovers a different first hit, and creation order differs
    // from distance order.
    GameObject* nearHero = Capsule("nearHero", {2, 0, 0}, hero);
    Capsule("farHero", {4, 0, 0}, hero);
    Capsule("enemy", {1, 0, 0}, enemy);
    GameObject* zone = Capsule("zone", {0.6f, 0, 0}, hero, false);
    zone->GetComponent<Collider>()->SetTrigger(true);
    game.Step(5);

    struct Case {
        const char* name;
        uint32_t mask;
        float length;
        QueryTriggers triggers;
        const char* expected;  // nullptr: no hit
        float hitX;
    };
    // The ray starts at x = 0, so the hit's x and its distance are the same number and one hitX
    // serves for both checks. For nearHero that is 1.7, which is also why a length of 1.5 finds
    // nothing.
    const Vector3 origin{0, 0.6f, 0}, along{1, 0, 0};
    const Case cases[] = {
        {"hero layer", Physics::LayerBit(hero), 10, QueryTriggers::Ignore, "nearHero", 2 - kRadius},
        {"enemy layer", Physics::LayerBit(enemy), 10, QueryTriggers::Ignore, "enemy", 1 - kRadius},
        {"both layers", Physics::LayerBit(hero) | Physics::LayerBit(enemy), 10, QueryTriggers::Ignore, "enemy",
         1 - kRadius},
        {"too short", Physics::LayerBit(hero), 1.5f, QueryTriggers::Ignore, nullptr, 0},
        {"triggers asked for", Physics::LayerBit(hero), 10, QueryTriggers::Include, "zone", 0.6f - kRadius},
        {"ground only, sideways", Physics::LayerBit(ground), 10, QueryTriggers::Ignore, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = Physics::Raycast(origin, along, c.length, hit, c.mask, c.triggers);
        // On a miss the hit holds no result to look at, so the loop moves on before the checks
        // that read it. For the same reason the assertion below is fatal and not a mere
        // expectation.
        if (!c.expected) {
            EXPECT_FALSE(found) << c.name << ": hit " << (found ? hit.gameObject()->name() : "");
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(hit.gameObject()->name(), c.expected) << c.name;
        EXPECT_NEAR(hit.point.x, c.hitX, 0.01f) << c.name;
        EXPECT_NEAR(hit.distance, c.hitX, 0.01f) << c.name;
        EXPECT_NEAR(hit.normal.x, -1.0f, 0.01f) << c.name << " normal " << Show(hit.normal);
    }

    RaycastHit down;
    ASSERT_TRUE(Physics::Raycast({-3, 5, 0}, {0, -1, 0}, 10, down, Physics::LayerBit(ground)));
    EXPECT_NEAR(down.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(down.normal.y, 1.0f, 1e-3f);

    // Two layers up, the near hero is invisible to rays of its normal layer; back, it is seen.
    nearHero->SetLayer(hero + 2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, along, 10, hit, Physics::LayerBit(hero)));
    EXPECT_EQ(hit.gameObject()->name(), "farHero");
    nearHero->SetLayer(hero);
    ASSERT_TRUE(Physics::Raycast(origin, along, 10, hit, Physics::LayerBit(hero)));
    EXPECT_EQ(hit.gameObject()->name(), "nearHero");

    // A moved object is where the ray looks for it, without waiting for a step.
    nearHero->transform().SetPosition({1.5f, 0, 0});
    // The near side should now be at 1.5 - 0.3 = 1.2. No game.Step lies between the move and this
    // ray, so the query itself has to notice the new position.
    ASSERT_TRUE(Physics::Raycast(origin, along, 10, hit, Physics::LayerBit(hero)));
    EXPECT_NEAR(hit.point.x, 1.5f - kRadius, 0.01f);
}

// Rays that pass a hair inside or outside a shape's surface, or start inside one: each shape
// a ray touches is found, whatever its pose, and none it only comes near.
TEST_F(PhysicsTest, RaysFindShapesTheyGrazeAndNoneTheyOnlyPassNear) {
    // The three groups lie at z = 0, 10 and 20, so a ray aimed at one group cannot hit another.
    // None of the shapes has a Rigidbody, and there is no ground, so they stay exactly where the
    // numbers below expect them.
    Capsule("post", {0, 0, 0}, hero, false);  // upright: its core runs from y 0.3 to 0.9
    Capsule("beyond", {2, 0, 0}, hero, false);
    GameObject* log = Capsule("log", {0, 2, 10}, hero, false);
    // With the centre back at the origin, the turned capsule lies evenly about its object: it
    // reaches from x = -0.6 to 0.6 at y = 2.
    log->GetComponent<CapsuleCollider>()->SetCenter({0, 0, 0});
    log->transform().SetRotation(Quaternion::AngleAxis(90, {0, 0, 1}));  // lying along x
    GameObject* ball = scene().CreateObject("ball");
    ball->SetLayer(hero);
    ball->transform().SetPosition({0, 0, 20});
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    game.Step(1);

    struct Case {
        const char* name;
        Vector3 origin, along;
        float length;
        const char* expected;  // nullptr: no hit
    };
    // Each pair straddles a surface: 0.29 against 0.36 for the post's radius of 0.3, 0.55 against
    // 0.66 for the log's end at 0.6, and 0.48 against 0.56 for the ball's radius of 0.5. The 3
    // long rays end at x = 1, short of "beyond", whose near side is at 1.7. The ray of 1.6 stops
    // at x = -0.4, just before the post. A ray that starts inside the post does not report it and
    // goes on to the next shape.
    const Case cases[] = {
        {"grazes the post's side", {-2, 0.6f, 0.29f}, {1, 0, 0}, 3, "post"},
        {"passes beside the post", {-2, 0.6f, 0.36f}, {1, 0, 0}, 3, nullptr},
        {"grazes the post's top", {-2, 1.19f, 0}, {1, 0, 0}, 3, "post"},
        {"ends short of the post", {-2, 0.6f, 0}, {1, 0, 0}, 1.6f, nullptr},
        {"starts inside the post", {0, 0.6f, 0}, {1, 0, 0}, 5, "beyond"},
        {"grazes the lying log's end", {0.55f, 4, 10}, {0, -1, 0}, 4, "log"},
        {"passes the lying log's end", {0.66f, 4, 10}, {0, -1, 0}, 4, nullptr},
        {"grazes the ball", {-2, 0.48f, 20}, {1, 0, 0}, 4, "ball"},
        {"passes over the ball", {-2, 0.56f, 20}, {1, 0, 0}, 4, nullptr},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = Physics::Raycast(c.origin, c.along, c.length, hit, Physics::LayerBit(hero));
        // A miss becomes the word "nothing", so the hit is read only when there is one, and a
        // wrong hit shows up by name in the failure.
        const std::string seen = found ? hit.gameObject()->name() : "nothing";
        EXPECT_EQ(seen, c.expected ? c.expected : "nothing") << c.name;
    }
}

// A fan must give each ray exactly what the ray gives alone: the same collider, point, normal
// and distance to the last bit. A crowd of capsules, balls and boxes on two layers, some
// moving, some at rest, and fans from inside bodies, beside them and in the open.
TEST_F(PhysicsTest, AFanOfRaysFindsExactlyWhatEachRayFindsAlone) {
    // The fixed seed repeats the same crowd on each run, so a failing fan can be found again by
    // its number. The standard leaves the distribution's method open, so another standard library
    // may build a different crowd.
    std::mt19937 random(7);
    auto between = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    Ground();
    for (int i = 0; i < 90; ++i) {
        // The braces matter: they evaluate the random draws from left to right, whereas the order
        // of ordinary call arguments is unspecified and could differ between compilers.
        Vector3 at{between(-6, 6), between(0, 1.5f), between(-6, 6)};
        int layer = i % 4 == 0 ? enemy : hero;
        // Tested in this order, multiples of 5 become balls and the remaining multiples of 7
        // boxes, so 35 is a ball. That gives 18 balls, 10 boxes and 62 capsules.
        if (i % 5 == 0) {
            GameObject* ball = scene().CreateObject(Numbered("ball", i));
            ball->SetLayer(layer);
            ball->transform().SetPosition(at);
            ball->AddComponent<SphereCollider>()->SetRadius(between(0.2f, 0.6f));
        } else if (i % 7 == 0) {
            GameObject* box = scene().CreateObject(Numbered("box", i));
            box->SetLayer(layer);
            box->transform().SetPosition(at);
            box->transform().SetRotation(Quaternion::AngleAxis(between(0, 90), Vector3::Up()));
            box->AddComponent<BoxCollider>()->SetSize({between(0.3f, 1), between(0.3f, 1), between(0.3f, 1)});
        } else {
            // Only even-numbered capsules get a Rigidbody, which mixes moving bodies with resting
            // colliders.
            Capsule(Numbered("c", i), at, layer, i % 2 == 0);
        }
    }
    game.Step(3);  // some bodies fall and are pushed apart, and so move between the trees

    const Quaternion turns[] = {Quaternion::AngleAxis(-45, Vector3::Up()), Quaternion::AngleAxis(45, Vector3::Up()),
                                Quaternion::AngleAxis(90, Vector3::Up()), Quaternion::AngleAxis(180, Vector3::Up())};
    int hitsSeen = 0;
    for (int f = 0; f < 400; ++f) {
        Vector3 origin{between(-7, 7), between(0, 2), between(-7, 7)};
        // Two fans in three are level, and every third one slopes a little up or down.
        Vector3 ahead = Vector3{between(-1, 1), f % 3 == 0 ? between(-0.3f, 0.3f) : 0, between(-1, 1)}.Normalized();
        // Ray 0 points ahead and rays 1 to 4 are its turned copies. Every tenth fan adds the zero
        // direction as ray 5.
        std::vector<Vector3> fan = {ahead};
        for (const Quaternion& q : turns) fan.push_back(q * ahead);
        if (f % 10 == 0) fan.push_back({});  // a zero direction finds nothing and spoils nothing
        // Every fourth fan is long enough to cross much of the crowd, while the others reach only
        // nearby shapes. Even fans ask for the hero layer alone, odd ones for all layers.
        const float length = f % 4 == 0 ? between(2, 12) : between(0.3f, 1.2f);
        const uint32_t mask = f % 2 == 0 ? Physics::LayerBit(hero) : Physics::kAllLayers;
        // One result slot for each ray, in the order of the fan: together[k] belongs to fan[k].
        std::vector<RaycastHit> together(fan.size());
        const uint32_t found = Physics::RaycastFan(origin, fan, length, together, mask);
        for (size_t k = 0; k < fan.size(); ++k) {
            RaycastHit alone;
            const bool hit = Physics::Raycast(origin, fan[k], length, alone, mask);
            const std::string where = "fan " + std::to_string(f) + " ray " + std::to_string(k) + " from " +
                                      Show(origin) + " along " + Show(fan[k]);
            // Bit k of the returned mask tells whether ray k hit: a value of 5 means rays 0 and 2.
            // The slot of a ray that missed is not read.
            ASSERT_EQ(hit, (found >> k) & 1u) << where;
            if (!hit) continue;
            ++hitsSeen;
            EXPECT_EQ(together[k].collider, alone.collider) << where;
            // Compared for equality and not with a tolerance, because the fan must not round
            // differently from the single ray.
            EXPECT_EQ(together[k].distance, alone.distance) << where;
            EXPECT_TRUE(together[k].point == alone.point && together[k].normal == alone.normal)
                << where << ": " << Show(together[k].point) << " " << Show(together[k].normal) << " against "
                << Show(alone.point) << " " << Show(alone.normal);
        }
    }
    // If nearly all rays missed, the comparisons above would pass without having compared any hit.
    EXPECT_GT(hitsSeen, 200) << "the crowd is too thin to test anything";
    RaycastHit none[2];
    const Vector3 two[2] = {{1, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(Physics::RaycastFan({0, 1, 0}, two, 0, none), 0u) << "a fan of no length finds nothing";
}

TEST_F(PhysicsTest, OverlapSphereFindsEveryColliderWithinOnAllLayersNearestFirst) {
    Capsule("hero", {1.0f, 0, 0}, hero);
    Capsule("hidden", {-0.5f, 0, 0}, hero + 2);
    Capsule("enemyFar", {3.0f, 0, 0}, enemy);
    GameObject* zone = Capsule("zone", {0, 0, 1.0f}, Layers::FromName("Projectile"), false);
    zone->GetComponent<Collider>()->SetTrigger(true);
    Physics::SetAutoSimulation(false);  // keep them floating where they were put

    std::vector<std::string> names;
    // No step has run since the objects were made, so the query has to see new colliders by
    // itself. The sphere's centre is 0.2 from the side of "hidden" and 0.7 from both "hero" and
    // "zone". Those two tie, and "hero" comes first because it was created first. The side of
    // "enemyFar" is 2.7 away and falls outside the radius of 1.
    for (auto* c : Physics::OverlapSphere({0, 0.6f, 0}, 1.0f)) names.push_back(c->gameObject()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"hidden", "hero", "zone"}));

    names.clear();
    for (auto* c : Physics::OverlapSphere({0, 0.6f, 0}, 1.0f, Physics::kAllLayers, QueryTriggers::Ignore))
        names.push_back(c->gameObject()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"hidden", "hero"}));
    EXPECT_TRUE(Physics::OverlapSphere({10, 0, 0}, 1.0f).empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 0.6f, 0}, 0.0f).empty());
}

// Handle slots are reused (newest freed first), so a collider made later can hold a lower
// slot than an older one: equal results must still come in creation order.
TEST_F(PhysicsTest, TiesInOverlapsAndTriggerCallsFollowCreationNotHandleReuse) {
    GameObject* zone = scene().CreateObject("zone");
    zone->transform().SetPosition({0, 0.6f, 0});
    zone->AddComponent<SphereCollider>()->SetTrigger(true);
    auto* probe = zone->AddComponent<TriggerProbe>();
    auto slot = [](GameObject* g) { return g->GetComponent<Collider>()->GetHandle().index; };

    // Take up the slots earlier tests freed: a slot never used before (generation 1) comes
    // only once none is left. From then on slots are handed out in order, and the one the
    // filler frees goes to the next object made.
    while (scene().CreateObject("drain")->GetHandle().generation != 1) {
    }
    GameObject* filler = scene().CreateObject("filler");
    GameObject* older = Capsule("older", {5, 0, 0}, hero);
    // Built by hand instead of through Capsule, because the filler has to be destroyed after the
    // object and its Rigidbody exist but right before the collider is added. Freed any earlier,
    // its slot would go to one of those and not to the collider.
    GameObject* newer = scene().CreateObject("newer");
    newer->SetLayer(hero);
    newer->transform().SetPosition({5, 0, 0});
    newer->AddComponent<Rigidbody>();
    scene().DestroyImmediate(filler);
    auto* capsule = newer->AddComponent<CapsuleCollider>();
    capsule->SetRadius(kRadius);
    capsule->SetHeight(kHeight);
    capsule->SetCenter({0, kHeight / 2, 0});
    // Both bodies stand on the same spot with no ground below. Kinematic, they neither fall nor
    // push each other away, so the tie stays exact.
    for (GameObject* g : {older, newer}) g->GetComponent<Rigidbody>()->SetKinematic(true);
    // Checks the setup itself: without the reversed slots, ordering by handle would give the same
    // result as ordering by creation and the test would prove nothing.
    ASSERT_LT(slot(newer), slot(older))
        << "the newer collider should sit in the reused, lower slot";
    game.Step();

    // Same shape, same place: equally deep, so only the tie-break orders them.
    std::vector<std::string> names;
    for (auto* c : Physics::OverlapSphere({5, 0.6f, 0}, 1.0f))
        names.push_back(c->gameObject()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"older", "newer"}));

    // Both enter the zone in the same step: the zone hears the older one first.
    older->transform().SetPosition({0, 0, 0});
    newer->transform().SetPosition({0, 0, 0});
    game.Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"enter older", "enter newer"}));
    older->transform().SetPosition({5, 0, 0});
    newer->transform().SetPosition({5, 0, 0});
    game.Step();
    EXPECT_EQ(probe->calls,
              (std::vector<std::string>{"enter older", "enter newer", "exit older", "exit newer"}));
}

TEST_F(PhysicsTest, TriggerEntersOncePerTouchStaysWhileInsideAndExitsWhenLeft) {
    GameObject* zone = scene().CreateObject("zone");
    zone->transform().SetPosition({0, 0.6f, 0});
    zone->AddComponent<SphereCollider>()->SetTrigger(true);
    auto* zoneProbe = zone->AddComponent<TriggerProbe>();
    GameObject* mover = Capsule("mover", {-3, 0, 0}, hero);
    // There is no ground in this test, so gravity would carry the body away. Kinematic, it moves
    // only where walkTo puts it.
    mover->GetComponent<Rigidbody>()->SetKinematic(true);
    auto* moverProbe = mover->AddComponent<TriggerProbe>();

    // Moves in strides of 0.1 with one physics step after each, so the mover crosses the zone's
    // edge gradually and does not jump over it. From -3 to 0 that takes about 30 steps.
    auto walkTo = [&](float x) {
        for (float at = Pos(mover).x; std::fabs(at - x) > 1e-4f;) {
            at = Mathf::MoveTowards(at, x, 0.1f);
            mover->transform().SetPosition({at, 0, 0});
            game.Step();
        }
    };
    walkTo(0);
    EXPECT_EQ(zoneProbe->calls, (std::vector<std::string>{"enter mover"}));
    EXPECT_EQ(moverProbe->calls, (std::vector<std::string>{"enter zone"}));
    // Stays have already been counted on the way in, so only the increase over the next ten steps
    // is checked.
    int staysBefore = zoneProbe->stays;
    game.Step(10);
    EXPECT_EQ(zoneProbe->stays, staysBefore + 10) << "one stay per step while inside";
    walkTo(3);
    walkTo(0);
    EXPECT_EQ(zoneProbe->calls, (std::vector<std::string>{"enter mover", "exit mover", "enter mover"}));

    // Disabling a collider inside ends the touch with an exit; enabling it again re-enters.
    mover->GetComponent<Collider>()->SetEnabled(false);
    // The step between switching off and on lets the world see the collider gone. The exit and the
    // new enter are then expected from separate steps.
    game.Step();
    mover->GetComponent<Collider>()->SetEnabled(true);
    game.Step();
    EXPECT_EQ(zoneProbe->calls,
              (std::vector<std::string>{"enter mover", "exit mover", "enter mover", "exit mover", "enter mover"}));
}

TEST_F(PhysicsTest, TriggerHandlersMayCreateAndDestroyObjects) {
    GameObject* zone = scene().CreateObject("zone");
    zone->transform().SetPosition({0, 0.6f, 0});
    zone->AddComponent<SphereCollider>()->SetTrigger(true);
    auto* probe = zone->AddComponent<TriggerProbe>();
    int spawned = 0;
    probe->onEnter = [&](Collider& other) {
        // The toucher goes at once, and a new body appears inside the zone.
        scene().DestroyImmediate(other.gameObject());
        // The counter is raised before the name is built, so the first new body is "spawn1".
        // Entering "first", "spawn1" and "spawn2" each creates a successor. On "spawn3" the
        // counter is already 3, so that body is destroyed and none follows, which leaves four
        // enters in all.
        if (spawned++ < 3) Capsule(Numbered("spawn", spawned), {0, 0, 0}, hero)->GetComponent<Rigidbody>()
                                ->SetUseGravity(false);
    };
    // Without ground, gravity has to be off here and for each spawned body, or they would start
    // falling out of the zone.
    Capsule("first", {0, 0, 0}, hero)->GetComponent<Rigidbody>()->SetUseGravity(false);
    game.Step(10);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"enter first", "enter spawn1", "enter spawn2", "enter spawn3"}))
        << "a destroyed toucher gets no exit, each new one enters once";
    EXPECT_EQ(PhysicsWorld::Active()->ColliderCount(), 1u) << "only the zone is left";
}

TEST_F(PhysicsTest, GravityOffAndTriggerMakeABodyStandStillAndLetOthersThrough) {
    Ground();
    GameObject* dead = Capsule("dead", {0, 0, 0}, hero);
    GameObject* other = Capsule("other", {2, 0, 0}, hero);
    game.Step(20);
    // Both changes are made before the next step. As a trigger the body is no longer held up by
    // the ground, so with gravity still on it would sink through it.
    dead->GetComponent<Rigidbody>()->SetUseGravity(false);
    dead->GetComponent<Collider>()->SetTrigger(true);
    // Placed well inside the 0.6 at which two solid capsules would push each other apart. The
    // distance has to stay 0.1 for 50 steps.
    other->transform().SetPosition({0.1f, 0, 0});
    game.Step(50);
    EXPECT_NEAR(Pos(dead).y, 0.0f, 0.02f) << "a trigger without gravity neither falls nor rises";
    EXPECT_NEAR(Flat(Pos(dead), Pos(other)), 0.1f, 0.01f) << "nothing pushes against a trigger";
}

TEST_F(PhysicsTest, ManualSimulationMatchesFixedStepsAndVelocitiesCanBeCleared) {
    Ground();
    GameObject* autoBody = Capsule("auto", {0, 3, 0}, hero);
    game.Step(25);  // 0.5 s of automatic steps
    Vector3 autoAfter = Pos(autoBody);
    // Removed so that the second body falls from the same point with nothing in its way, which
    // makes the two heights comparable.
    scene().DestroyImmediate(autoBody);

    GameObject* body = Capsule("manual", {0, 3, 0}, hero);
    Physics::SetAutoSimulation(false);
    game.Step(25);
    EXPECT_EQ(Pos(body).y, 3.0f) << "frames do not move the world while automatic stepping is off";
    // Five calls of 0.1 s make the same 0.5 s as the 25 automatic steps above, so the body should
    // end at the same height.
    for (int i = 0; i < 5; ++i) Physics::Simulate(0.1f);
    EXPECT_NEAR(Pos(body).y, autoAfter.y, 1e-4f) << "0.1 s by hand is five fixed steps";

    // The fast-forward of a location: 2 s in 0.1 s steps, then every velocity cleared.
    body->GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    for (float t = 0; t < 2.0f; t += 0.1f) Physics::Simulate(0.1f);
    // Cleared before automatic stepping returns, so that the next frame starts from rest and does
    // not carry on the slide.
    Physics::ClearAllVelocities();
    Physics::SetAutoSimulation(true);
    EXPECT_NEAR(Pos(body).y, 0.0f, 0.02f) << "landed during the fast-forward";
    EXPECT_GT(Pos(body).x, 1.0f) << "slid while simulated";
    EXPECT_EQ(body->GetComponent<Rigidbody>()->velocity(), Vector3{});
    Vector3 before = Pos(body);
    game.Step(25);
    EXPECT_LT((Pos(body) - before).Magnitude(), 1e-3f) << "nothing kept moving after the reset";
}

TEST_F(PhysicsTest, TemplatesDeclareBodiesAndBadSizesAreRejected) {
    ContentLibrary library;
    std::vector<std::string> errors;
    // In nlohmann's braces, a list made up only of pairs that begin with a string becomes an
    // object, and any other list an array. So "components" is an array of two objects, and
    // "center" an array of three numbers.
    nlohmann::json good = {
        {"name", "Soldier"},
        {"layer", "Hero"},
        {"components",
         {{{"type", "Rigidbody"}, {"useGravity", true}},
          {{"type", "CapsuleCollider"}, {"radius", 0.25}, {"height", 1.0}, {"center", {0, 0.5, 0}}}}}};
    ASSERT_TRUE(library.AddTemplate("soldier", good, errors)) << (errors.empty() ? "" : errors[0]);
    // A copy, so the good template's document stays as it was. The two faults sit in different
    // components, and both must be reported by one call, in component order: mass first, then
    // radius.
    nlohmann::json bad = good;
    bad["components"][1]["radius"] = -1;
    bad["components"][0]["mass"] = 0;
    EXPECT_FALSE(library.AddTemplate("bad", bad, errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("mass must be above 0"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("radius must be above 0"), std::string::npos) << errors[1];

    Ground();
    GameObject* s = library.Instantiate(scene(), "soldier", {0, 2, 0}, {}, nullptr);
    ASSERT_NE(s, nullptr);
    game.Step(100);
    // The template's centre of 0.5 is half its height of 1.0, so this capsule too rests with its
    // object at y = 0.
    EXPECT_NEAR(Pos(s).y, 0.0f, 0.02f);
    EXPECT_EQ(s->GetComponent<Collider>()->attachedRigidbody(), s->GetComponent<Rigidbody>());
}

TEST_F(PhysicsTest, LayerDocumentFaultsAreNamedAndChangeNothing) {
    std::vector<std::string> errors;
    // Two separate faults: B's index of 40 has no bit in a 32-bit layer mask, and A's collision
    // list names C, which is not among the layers. A itself is fine, yet it must not be kept
    // either.
    nlohmann::json doc = {{"layers", {{"A", 20}, {"B", 40}}}, {"collisions", {{"A", {"A", "C"}}}}};
    EXPECT_FALSE(PhysicsLayers::Load(doc, "layers.json", errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("layers.B"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("collisions.A[1]: unknown layer \"C\""), std::string::npos) << errors[1];
    EXPECT_EQ(Layers::FromName("A"), -1) << "a faulty document defines no names";
    // These pairs come from the table loaded in SetUp. They show that the refused document left
    // the old collision matrix in force, in both its allowed and its forbidden pairs.
    EXPECT_TRUE(PhysicsLayers::Collide(hero, enemy));
    EXPECT_FALSE(PhysicsLayers::Collide(hero, hero + 2));
    EXPECT_TRUE(PhysicsLayers::Collide(ground, hero + 2));
}

}  // namespace
}  // namespace km
