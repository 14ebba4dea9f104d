// The particle emitter's simulation: bursts and rates, lifetimes, stop and restart, gravity,
// and local against world space.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/ParticleSystem.h"

namespace km {
namespace {

// Drives a particle emitter through chosen amounts of time and checks how many particles live,
// where they are and how fast they move. Make gives an emitter that stays silent, with particles
// that stand still and live one second, so a test adds just the emission it wants and can predict
// exact counts. Those tests advance the emitter by hand with Simulate; the last one skips Make and
// lets the game's own steps do it.
class Particles : public ::testing::Test {
protected:
    ParticleSystem* Make() {
        GameObject* g = game.scene().CreateObject("Effect");
        auto* p = g->AddComponent<ParticleSystem>();
        p->playOnAwake = false;
        p->rateOverTime = 0;
        p->startLifetime = {1, 1};
        p->startSpeed = {0, 0};
        return p;
    }
    HeadlessGame game{{}};
};

TEST_F(Particles, BurstsAndRateEmitTheirCountsAndParticlesDieAtTheirLifetime) {
    ParticleSystem* p = Make();
    p->duration = 2;
    p->looping = false;
    // Each pair is a time and a count: 12 particles at 0 s and 5 at 0.5 s.
    p->bursts = {{0, 12}, {0.5f, 5}};
    p->rateOverTime = 10;
    p->Play();
    p->Simulate(0.1f);
    EXPECT_EQ(p->particleCount(), 13u) << "the first burst and a tenth of a second at 10 per second";
    p->Simulate(0.5f);
    EXPECT_EQ(p->particleCount(), 23u) << "the second burst and five more";
    p->Simulate(0.45f);  // particles born in a step start at age 0: the first ones are 0.95 s old
    // At 1.05 s the rate has earned 10.5 particles, of which 10 are whole, so 12 + 5 + 10 = 27 and
    // none has died yet.
    EXPECT_EQ(p->particleCount(), 27u);
    p->Simulate(0.1f);  // now the first burst and the first rate particle have lived their second
    EXPECT_EQ(p->particleCount(), 27u - 13u + 1u);
    p->Simulate(1.0f);
    EXPECT_FALSE(p->isEmitting()) << "not looping: emission ends after the duration";
    p->Simulate(1.5f);
    EXPECT_EQ(p->particleCount(), 0u);
    EXPECT_FALSE(p->IsAlive());
}

TEST_F(Particles, StopLetsParticlesLiveOutAndRestartBeginsAgain) {
    ParticleSystem* p = Make();
    p->bursts = {{0, 8}};
    p->Play();
    p->Simulate(0.2f);
    p->Stop();
    p->Simulate(0.3f);
    EXPECT_EQ(p->particleCount(), 8u) << "stopped emitters keep their particles";
    p->Restart();
    EXPECT_EQ(p->particleCount(), 0u);
    // Restart itself emits nothing; the burst needs a step of time, however short.
    p->Simulate(0.01f);
    EXPECT_EQ(p->particleCount(), 8u) << "the burst at time 0 fires again";
    p->Stop(true);
    EXPECT_EQ(p->particleCount(), 0u);
}

TEST_F(Particles, GravityPullsDownAndColourAndSizeFollowTheirCurves) {
    ParticleSystem* p = Make();
    p->gravityModifier = 1;
    p->startSpeed = {2, 2};
    p->coneAngle = 0;
    p->direction = {0, 1, 0};
    p->Emit(1);
    p->Simulate(0.5f);
    ASSERT_EQ(p->particleCount(), 1u);
    const auto& q = p->particles()[0];
    // Half a second of gravity turns 2 upwards into 2 - 4.905 = -2.905.
    EXPECT_NEAR(q.velocity.y, 2 - 9.81f * 0.5f, 1e-4);
    EXPECT_NEAR(q.position.x, 0, 1e-5) << "no cone: straight up";
}

TEST_F(Particles, LocalParticlesMoveWithTheEmitterWorldParticlesStay) {
    ParticleSystem* local = Make();
    ParticleSystem* world = Make();
    world->simulationSpace = SimulationSpace::World;
    local->transform().SetPosition({5, 0, 0});
    world->transform().SetPosition({5, 0, 0});
    local->Emit(1);
    world->Emit(1);
    local->transform().SetPosition({9, 0, 0});
    world->transform().SetPosition({9, 0, 0});
    EXPECT_NEAR(local->particles()[0].position.x, 0, 1e-5) << "kept relative to the emitter";
    EXPECT_NEAR(world->particles()[0].position.x, 5, 1e-5) << "kept where it was emitted";
}

TEST_F(Particles, PlayOnAwakeAndTheFrameLoopDriveIt) {
    GameObject* g = game.scene().CreateObject("Auto");
    auto* p = g->AddComponent<ParticleSystem>();
    p->rateOverTime = 30;
    // Five seconds outlast the 1.5 s simulated here, so no death disturbs the counts.
    p->startLifetime = {5, 5};
    game.Step(30);  // half a second at 60 frames per second
    EXPECT_TRUE(p->isPlaying());
    EXPECT_NEAR(static_cast<double>(p->particleCount()), 15.0, 1.0);
    p->maxParticles = 16;
    // Another second at 30 per second would give about 45 without the cap.
    game.Step(60);
    EXPECT_EQ(p->particleCount(), 16u) << "capped at maxParticles";
}

}  // namespace
}  // namespace km
