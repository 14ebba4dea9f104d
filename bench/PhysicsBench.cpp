// One physics step of a battle-sized world, 60 combatant capsules on the ground plane, and the
// politeness rays its bodies cast.
#include <benchmark/benchmark.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace km {
namespace {

// "c" + std::to_string(i) at -O2 trips a false -Wrestrict in GCC 12's string headers.
std::string Numbered(const char* prefix, long n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

struct Battlefield {
    HeadlessGame game{HeadlessGame::Options{}};
    std::vector<GameObject*> bodies;
    PhysicsWorld* world = nullptr;

    Battlefield() {
        Scene& scene = game.scene();
        scene.CreateObject("Ground")->AddComponent<PlaneCollider>();
        for (int i = 0; i < 60; ++i) {
            GameObject* g = scene.CreateObject(Numbered("c", i));
            g->transform().SetPosition({static_cast<float>(i % 12) * 0.7f - 4, 0.5f, static_cast<float>(i / 12) * 0.7f});
            g->AddComponent<Rigidbody>();
            auto* c = g->AddComponent<CapsuleCollider>();
            c->SetRadius(0.3f);
            c->SetHeight(1.2f);
            c->SetCenter({0, 0.6f, 0});
            bodies.push_back(g);
        }
        world = PhysicsWorld::Active();
        world->Simulate(3.0f);  // settled
    }
};

// Bodies at rest: what a lull between waves costs.
void BM_PhysicsStep60CapsulesResting(benchmark::State& state) {
    Battlefield field;
    for (auto _ : state) field.world->Simulate(Time::kFixedDeltaTime);
}
BENCHMARK(BM_PhysicsStep60CapsulesResting);

// Every body moved by its owner before the step, as entity bodies do each frame in a fight,
// half of them walking into their neighbours.
void BM_PhysicsStep60CapsulesMarching(benchmark::State& state) {
    Battlefield field;
    float dir = 1;
    int n = 0;
    for (auto _ : state) {
        if (++n % 100 == 0) dir = -dir;
        for (size_t i = 0; i < field.bodies.size(); ++i) {
            Transform& t = field.bodies[i]->transform();
            t.SetPosition(t.position() + Vector3{(i % 2 ? 0.02f : 0.03f) * dir, 0, 0});
        }
        field.world->Simulate(Time::kFixedDeltaTime);
    }
}
BENCHMARK(BM_PhysicsStep60CapsulesMarching);

// The three politeness rays of every body of the crowd, as each takes a step: fans that start
// inside their own capsule and reach into their neighbours', one body moved between fans.
void BM_PoliteFansThroughTheCrowd(benchmark::State& state) {
    Battlefield field;
    // Bodies look only for their own kind, never for the ground.
    field.game.scene().Find("Ground")->GetComponent<PlaneCollider>()->SetEnabled(false);
    const Quaternion left = Quaternion::AngleAxis(-45, Vector3::Up()), right = Quaternion::AngleAxis(45, Vector3::Up());
    size_t hits = 0, i = 0;
    float step = 0.01f;
    for (auto _ : state) {
        GameObject* body = field.bodies[i++ % field.bodies.size()];
        Transform& t = body->transform();
        if (i % 600 == 0) step = -step;
        t.SetPosition(t.position() + Vector3{step, 0, 0});
        const Vector3 ahead = Vector3{i % 2 ? 1.0f : -1.0f, 0, i % 3 ? 0.2f : -0.2f}.Normalized();
        const Vector3 rays[3] = {left * ahead, right * ahead, ahead};
        RaycastHit found[3];
        hits += std::popcount(Physics::RaycastFan(t.position() + Vector3::Up(), rays, 0.7f, found));
    }
    state.counters["hits_per_fan"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PoliteFansThroughTheCrowd);

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
