// One physics step of a battle-sized world: 60 combatant capsules on the ground plane.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/Collider.h"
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

}  // namespace
}  // namespace km

BENCHMARK_MAIN();
