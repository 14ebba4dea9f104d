// Entity bodies: sub-steps, steering and arrival, facing hysteresis and overrides, the
// pseudo-perspective lift and sorting, politeness, pausing, teleports and copycats.

#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "battle/CopycatBody.h"
#include "battle/EntityBody.h"
#include "engine/Scene.h"
#include "engine/render/SpriteRenderer.h"

namespace km::test {
namespace {

// Drives single bodies by setting agentTarget and speed, stepping frames, and reading back
// position, facing and sort order. MakeBody hangs one sprite under a renderer child, whose x scale
// shows the facing (1 right, -1 left) and whose local height shows the depth lift. Movement is
// split into sub-steps, and facing counts those rather than frames. Several tests step once before
// measuring, so that the body has a starting position to compare with.
class EntityBodyTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        location()->Connect();
    }
    // A body with a renderer child carrying one sprite at order 5.
    EntityBody* MakeBody(Vector3 pos, const char* layer = "Hero") {
        GameObject* g = MakeBareObject(scene(), pos, layer);
        GameObject* r = scene().CreateObject("Renderer", g);
        r->AddComponent<SpriteRenderer>()->SetSortingOrder(5);
        auto* body = g->GetComponent<EntityBody>();
        body->bodyRenderer = r;
        // Comes after the sprite and bodyRenderer are in place, so that it finds the sprite with
        // its order of 5, the base to which depth is later added.
        body->UpdateChildSprites();
        body->lastOrder = 0;
        return body;
    }
    float RendererScaleX(EntityBody* b) { return b->bodyRenderer->transform().localScale().x; }
};

struct SubStepCase {
    const char* name;
    double speed;
    double frame;
    // One sub-step per started eighth of a unit: 2 × 0.05 = 0.1 fits in one, while 15 × 0.04 = 0.6
    // is 4.8 eighths and takes 5.
    int subSteps;
};
class EntityBodySubSteps : public EntityBodyTest, public ::testing::WithParamInterface<SubStepCase> {};

TEST_P(EntityBodySubSteps, OneSubStepPerEighthUnitOfTravel) {
    const SubStepCase& c = GetParam();
    // The case needs its own frame length, so the battle is booted again and its location
    // connected again.
    Boot(7, true, true, c.frame);
    location()->Connect();
    EntityBody* b = MakeBody({0, 0, 0});
    b->agentTarget = {50, 0, 0};
    b->SetSpeed(c.speed);
    Step();  // the first frame measures the start
    int ticksBefore = b->velocityTicks;
    float x = b->position.x;
    Step();
    // Every sub-step of clear rightward motion adds one facing tick.
    EXPECT_EQ(b->velocityTicks - ticksBefore, c.subSteps);
    EXPECT_NEAR(b->position.x - x, c.speed * c.frame, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Speeds, EntityBodySubSteps,
                         ::testing::Values(SubStepCase{"slow", 2, 0.05, 1}, SubStepCase{"fastest", 15, 0.04, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// SetSpeed clamps at once, while a value written to agentSpeed stays out of range until the next
// update. The cap holds for negative speeds too.
TEST_F(EntityBodyTest, SpeedIsCappedAtFifteen) {
    EntityBody* b = MakeBody({0, 0, 0});
    b->SetSpeed(40);
    EXPECT_EQ(b->agentSpeed, 15);
    b->agentSpeed = -40;  // written directly, clamped by the next update
    Step();
    EXPECT_EQ(b->agentSpeed, -15);
}

TEST_F(EntityBodyTest, ArrivedBodyStopsSteering) {
    EntityBody* b = MakeBody({1, 0, 0});
    Step(10);
    b->agentTarget = {1.05f, 0, 0};
    b->SetSpeed(5);
    float x = b->position.x;
    Step(20);
    EXPECT_NEAR(b->position.x, x, 1e-3f);
    b->agentTarget = {3, 0, 0};
    Step(30);
    EXPECT_NEAR(b->position.x, 2.9f, 0.11f) << "it walks until within 0.1 of the destination";
}

TEST_F(EntityBodyTest, FacingTurnsOnlyAfterMoreThanTenSubStepsOneWay) {
    EntityBody* b = MakeBody({0, 0, 0});
    b->agentTarget = {10, 0, 0};
    b->SetSpeed(2);
    // Fifteen frames settle the facing to the right, so the loop below starts from a confirmed
    // direction. At speed 2 a frame is one sub-step, which lets the loop count frames.
    Step(15);
    EXPECT_EQ(RendererScaleX(b), 1);
    b->agentTarget = {-10, 0, 0};
    int frames = 0;
    while (RendererScaleX(b) == 1 && frames < 60) {
        Step();
        ++frames;
    }
    // One frame to measure the reversal, then eleven sub-steps to confirm it.
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(RendererScaleX(b), -1);
}

TEST_F(EntityBodyTest, BackingAwayKeepsFacingTheOpponent) {
    EntityBody* b = MakeBody({0, 0, 0});
    b->WalkReverse = true;
    b->agentTarget = {-10, 0, 0};
    b->SetSpeed(2);
    // Twenty frames are more than the twelve an ordinary turn takes, so a turn would have shown by
    // now.
    Step(20);
    EXPECT_EQ(RendererScaleX(b), 1) << "walking left backwards, it still faces right";
}

TEST_F(EntityBodyTest, ExplicitFacingOverridesAndBlocksForASecond) {
    EntityBody* b = MakeBody({0, 0, 0});
    b->FaceLeft(true);
    EXPECT_EQ(RendererScaleX(b), -1);
    b->FaceRight(false);
    EXPECT_EQ(RendererScaleX(b), -1) << "blocked by the cooldown";
    RunSeconds(1.05);
    b->FaceRight(false);
    EXPECT_EQ(RendererScaleX(b), 1);
}

TEST_F(EntityBodyTest, DepthLiftsTheSpriteAndSortsItBehind) {
    EntityBody* b = MakeBody({0, 0, 2});
    Step();
    // Each unit of depth raises the sprite by 0.2 and lowers its order by 200: z = 2 gives 0.4 and
    // -400, and with the sprite's own 5 the order is -395.
    EXPECT_NEAR(b->bodyRenderer->transform().localPosition().y, 0.4f, 1e-5f);
    EXPECT_EQ(b->lastOrder, -400);
    EXPECT_EQ(b->bodyRenderer->GetComponent<SpriteRenderer>()->sortingOrder(), 5 - 400);
    EXPECT_EQ(OffsetBody::ToRenderSpace({1, 1, 2}), (Vector3{1, 1.4f, 2}));
    EXPECT_EQ(OffsetBody::ToRealSpace({1, 1.4f, 2}), (Vector3{1, 1, 2}));
}

TEST_F(EntityBodyTest, PausedBodyNeitherMovesNorResorts) {
    EntityBody* b = MakeBody({0, 0, 0});
    Step();
    b->agentTarget = {5, 0, 0};
    b->SetSpeed(3);
    location()->SoftClose();
    // At z = 1 a running body would sort at -200; lastOrder staying 0 shows that the pause stops
    // sorting as well as movement.
    b->transform().SetPosition({0, 0, 1});
    Step(30);
    EXPECT_NEAR(b->position.x, 0, 1e-3f);
    EXPECT_EQ(b->lastOrder, 0);
    location()->SoftOpen();
    Step(30);
    EXPECT_GT(b->position.x, 0.5f);
}

TEST_F(EntityBodyTest, PoliteBodyStopsAtAHeadOnObstacle) {
    EntityBody* blocker = MakeBody({1.5f, 0, 0});
    EntityBody* mover = MakeBody({0, 0, 0});
    mover->agentTarget = {5, 0, 0};
    mover->SetSpeed(2);
    // Unhindered, 3 s at speed 2 would cover the whole 5 units, so stopping short of x = 0.95 is
    // due to the blocker.
    RunSeconds(3);
    EXPECT_LT(mover->position.x, blocker->position.x - 0.55f) << "no walking into the one ahead";
    mover->IsPolite = false;
    RunSeconds(2);
    EXPECT_GT(mover->position.x, blocker->position.x - 0.55f) << "an impolite body pushes on";
}

TEST_F(EntityBodyTest, BlinkTeleportsWithoutAVelocitySpike) {
    EntityBody* b = MakeBody({0, 0, 0});
    Step();
    // Measured as ordinary movement, this jump of about 4.1 units in one frame would give a huge
    // velocity.
    b->Blink({4, 0, 1});
    Step();
    EXPECT_EQ(b->transform().position().x, 4);
    EXPECT_NEAR(b->trueVelocity.Magnitude(), 0, 1e-3f);
}

TEST_F(EntityBodyTest, CopycatFollowsItsFormerParentAndHidesWhenItIsGone) {
    GameObject* owner = scene().CreateObject("Owner");
    owner->transform().SetPosition({1, 0, 0});
    GameObject* follower = scene().CreateObject("Follower", owner);
    follower->AddComponent<CopycatBody>();
    // Adding the component detaches the follower at once. That is why it outlives its owner and
    // can be hidden instead of being destroyed with it.
    EXPECT_EQ(follower->parent(), nullptr);
    owner->transform().SetPosition({3, 0, 1});
    Step();
    EXPECT_EQ(follower->transform().position(), (Vector3{3, 0, 1}));
    scene().Destroy(owner);
    Step(2);
    EXPECT_FALSE(follower->activeSelf());
}

}  // namespace
}  // namespace km::test
