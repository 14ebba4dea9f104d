/*
 * Exercises the random, clock, screen, scene, physics and collection helpers of Utils,
 * RandomExtended and Extensions inside a headless game. The fixture builds a new game for each
 * test, and the random tests draw from the engine's shared generator, so a fixed seed makes their
 * statistics repeatable. Where draws are compared, the test saves the generator state and rewinds
 * to it. Work that a helper defers to the frame shows only after the test steps the game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/Extensions.h"
#include "core/RandomExtended.h"
#include "core/Utils.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

class HelpersTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so this is in place before
    // the game starts and goes away after it.
    test::FreshGameGlobals fresh;
    HeadlessGame game{{}};  // seed 1
    Scene& scene() { return game.scene(); }
};

// ---- random ----

TEST_F(HelpersTest, RandomInCircleFillsTheHorizontalUnitDiscEvenly) {
    // A squared radius uniform on 0 to 1 has a standard deviation of about 0.29, so the mean of
    // 20000 strays by about 0.002 and the 0.01 tolerance is some five times that.
    const int n = 20000;
    double sumR2 = 0;
    int quadrant[4] = {};
    for (int i = 0; i < n; ++i) {
        Vector3 p = Utils::RandomInCircle();
        ASSERT_EQ(p.y, 0.0f);
        const float r2 = p.x * p.x + p.z * p.z;
        ASSERT_LE(r2, 1.0f + 1e-5f);
        sumR2 += r2;
        // A negative x adds 1 and a negative z adds 2, so (-0.3, 0.5) counts in quadrant 1 and
        // (-0.3, -0.5) in quadrant 3.
        ++quadrant[(p.x >= 0 ? 0 : 1) + (p.z >= 0 ? 0 : 2)];
    }
    // Uniform over the area: the mean squared radius is 1/2 (a uniform radius would give 1/3).
    EXPECT_NEAR(sumR2 / n, 0.5, 0.01);
    for (int q : quadrant) EXPECT_NEAR(q, n / 4, n / 40);
}

TEST_F(HelpersTest, ShuffleGivesEveryOrderAlikeAndKeepsTheElements) {
    std::map<std::vector<int>, int> seen;
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        std::vector<int> v{1, 2, 3};
        Utils::Shuffle(v);
        ++seen[v];
    }
    // Three elements have 3! = 6 orders. A lost or doubled element would add a different key, and
    // an order that never came up would be missing from the map, where the loop below could not
    // notice it.
    ASSERT_EQ(seen.size(), 6u);
    for (auto& [order, count] : seen) EXPECT_NEAR(count, n / 6, n / 30) << order[0] << order[1] << order[2];

    std::vector<std::string> one{"only"};
    Utils::Shuffle(one);
    EXPECT_EQ(one, std::vector<std::string>{"only"});
}

TEST_F(HelpersTest, RandomElementReachesEveryIndexOfListsAndArrays) {
    std::vector<int> list{10, 20, 30, 40};
    std::array<int, 3> array{1, 2, 3};
    int cArray[2] = {7, 8};
    // The values of the three containers are all different, so one map can count the 4 + 3 + 2 = 9
    // of them without mixing any.
    std::map<int, int> hits;
    for (int i = 0; i < 400; ++i) {
        ++hits[Utils::RandomElement(list)];
        ++hits[Utils::RandomElement(array)];
        ++hits[Utils::RandomElement(cArray)];
    }
    EXPECT_EQ(hits.size(), 9u);
    for (auto& [value, count] : hits) EXPECT_GT(count, 40) << value;
    // The element is the list's own, so a caller can change it in place.
    Utils::RandomElement(list) = 0;
    EXPECT_EQ(std::count(list.begin(), list.end(), 0), 1);
}

TEST_F(HelpersTest, DoubleRangeUsesAPrivateStreamAndAdvancesTheEngineByOneDraw) {
    const Random::State before = Random::GetState();
    // Read before the draw, since drawing changes the state that the hash is taken from.
    const int32_t hash = Random::StateHash();
    const double v = RandomExtended::Range(2.0, 5.0);

    // Rewinding and making one plain int draw gives the reference state; after a second rewind the
    // double draw has to end in that same state, however much its own stream used.
    Random::SetState(before);
    Random::Range(0, 10);
    const Random::State afterOneDraw = Random::GetState();
    Random::SetState(before);
    RandomExtended::Range(2.0, 5.0);
    EXPECT_EQ(Random::GetState(), afterOneDraw);

    // A stream seeded with the saved hash repeats the draw: its first double is scaled by 5 - 2 =
    // 3 and shifted by 2.
    RandomStream stream(hash);
    EXPECT_DOUBLE_EQ(v, 2.0 + 3.0 * stream.NextDouble());

    double lo = 1, hi = 0;
    for (int i = 0; i < 5000; ++i) {
        const double x = RandomExtended::Range(0.0, 1.0);
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);

    // The float and int forms are the engine's own draws.
    Random::SetState(before);
    // The replay below must keep this order, float before int, because both take from one
    // sequence.
    const float f = RandomExtended::Range(1.0f, 2.0f);
    const int k = RandomExtended::Range(0, 7);
    Random::SetState(before);
    EXPECT_EQ(f, Random::Range(1.0f, 2.0f));
    EXPECT_EQ(k, Random::Range(0, 7));
}

// ---- clock, screen, scene ----

TEST_F(HelpersTest, DateTimeNowCachedReadsTheClockOncePerFrame) {
    game.Step();
    const DateTime first = Utils::DateTimeNowCached();
    EXPECT_EQ(first, game.clock().now());
    game.AdvanceWallClock(360);
    EXPECT_EQ(Utils::DateTimeNowCached(), first) << "same frame, same answer";
    game.Step();
    EXPECT_EQ(Utils::DateTimeNowCached(), first.AddSeconds(360));
}

TEST_F(HelpersTest, AspectRatioIsWidthOverHeight) {
    // The screen size is shared state, so it is put back at the end; the checks between are
    // non-fatal and cannot skip that.
    const int w = Screen::width(), h = Screen::height();
    Screen::SetSize(540, 960);
    EXPECT_FLOAT_EQ(Utils::AspectRatio(), 0.5625f);
    Screen::SetSize(1920, 1080);
    EXPECT_FLOAT_EQ(Utils::AspectRatio(), 16.0f / 9.0f);
    Screen::SetSize(w, h);
}

TEST_F(HelpersTest, DestroyChildrenNowOrAtTheEndOfTheFrame) {
    GameObject* parent = scene().CreateObject("parent");
    for (const char* n : {"a", "b", "c"}) scene().CreateObject(n, parent);
    // Hangs below "a", so four objects go with the three children, while the parent stays.
    scene().CreateObject("grandchild", parent->children()[0]);
    const size_t withChildren = scene().ObjectCount();

    Utils::DestroyChildren(parent, /*immediate=*/false);
    EXPECT_EQ(parent->children().size(), 3u) << "deferred: still there until the frame ends";
    game.Step();
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(scene().ObjectCount(), withChildren - 4);

    for (const char* n : {"d", "e"}) scene().CreateObject(n, parent);
    Utils::DestroyChildren(parent, /*immediate=*/true);
    EXPECT_TRUE(parent->children().empty());
    Utils::DestroyChildren(nullptr, true);
}

TEST_F(HelpersTest, SimulatePhysicsFastForwardsTheWorldBetweenFrames) {
    GameObject* ball = scene().CreateObject("ball");
    auto* body = ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>();

    // One second in steps of 0.02 is 50 steps. Stepping only approximates the exact fall of 4.905;
    // updating velocity before position, for instance, gives about 5.0, so the checks allow 0.3.
    Utils::SimulatePhysics(1.0f, 0.02f, /*removeVelocities=*/false);
    const float fallen = ball->transform().position().y;
    EXPECT_NEAR(fallen, -0.5f * 9.81f, 0.3f) << "one second of free fall, no frame run";
    EXPECT_NEAR(body->velocity().y, -9.81f, 0.3f);
    EXPECT_TRUE(Physics::autoSimulation()) << "automatic stepping is back on";

    Utils::SimulatePhysics(0.1f, 0.02f, /*removeVelocities=*/true);
    EXPECT_LT(ball->transform().position().y, fallen);
    EXPECT_EQ(body->velocity(), Vector3{});

    test::LogCapture log;
    const float before = ball->transform().position().y;
    Utils::SimulatePhysics(1.0f, 0.0f, false);  // would never finish
    EXPECT_EQ(ball->transform().position().y, before);
    EXPECT_TRUE(log.Contains("SimulatePhysics"));
}

// ---- extensions ----

TEST_F(HelpersTest, ForEachFoldAndMaxValueWalkInOrder) {
    std::vector<std::string> words{"iron", "oak", "steel"};
    std::string seen;
    Extensions::ForEach(words, [&](const std::string& w, int i) { seen += std::to_string(i) + w; });
    EXPECT_EQ(seen, "0iron1oak2steel");

    // The accumulator starts as ">" and takes the first letter of each word in turn: ">i", ">io",
    // ">ios".
    EXPECT_EQ(Extensions::LFold(words, std::string(">"), [](std::string acc, const std::string& w) {
                  return acc + w[0];
              }),
              ">ios");
    EXPECT_EQ(Extensions::MaxValue(words, [](const std::string& w) { return w.size(); }), 5u);
    EXPECT_EQ(Extensions::MaxValue(std::vector<double>{}, [](double d) { return d; }), 0.0);
    // All values are negative, so a search that began at 0 would return 0 here instead of -1.
    EXPECT_EQ(Extensions::MaxValue(std::vector<double>{-3, -1, -2}, [](double d) { return d; }), -1.0);
}

class Marker : public Component {
public:
    int id = 0;
};

TEST_F(HelpersTest, GetComponentLooksAtTheObjectItselfEvenWhenInactive) {
    GameObject* holder = scene().CreateObject("holder");
    GameObject* child = scene().CreateObject("child", holder);
    child->AddComponent<Marker>()->id = 2;
    EXPECT_EQ(Extensions::GetComponent<Marker>(holder, true), nullptr) << "children are not searched";
    holder->AddComponent<Marker>()->id = 1;
    holder->SetActive(false);
    for (bool includeInactive : {false, true}) {
        Marker* m = Extensions::GetComponent<Marker>(holder, includeInactive);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->id, 1);
    }
    EXPECT_EQ(Extensions::GetComponent<Marker>(nullptr, true), nullptr);
}

TEST_F(HelpersTest, FindRecursiveIsDepthFirstFromTheNodeItself) {
    GameObject* root = scene().CreateObject("root");
    GameObject* left = scene().CreateObject("left", root);
    // Three levels down, below "left", which was created before the shallower namesake; a
    // breadth-first search would return the other one.
    GameObject* deep = scene().CreateObject("target", scene().CreateObject("mid", left));
    scene().CreateObject("target", root);  // shallower, but in a later subtree
    EXPECT_EQ(Extensions::FindRecursive(root, "target"), deep);
    EXPECT_EQ(Extensions::FindRecursive(root, "root"), root);
    EXPECT_EQ(Extensions::FindRecursive(root, "missing"), nullptr);
    EXPECT_EQ(Extensions::FindRecursive(&root->transform(), "mid"), &left->children()[0]->transform());
}

}  // namespace
}  // namespace km
