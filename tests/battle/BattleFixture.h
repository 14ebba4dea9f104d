#pragma once
// One headless battle world per test: nothing left of an earlier test's game state, the store
// and timeouts in a fresh data folder, the game state, the battle's content loaded once from
// the source tree, a fixed seed, and helpers to put combatants on a flat field.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/HeroArmy.h"
#include "engine/headless/HeadlessGame.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km::test {

// Loads content/ of the source tree (with its collision layers) once for the whole run.
void LoadBattleContent();

class BattleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadBattleContent(); }
    void SetUp() override;
    void TearDown() override;

    // Boots the world; `withLocation` instantiates the location template (not connected).
    void Boot(uint32_t seed = 7, bool withLocation = true, bool withGameState = true, double frameDelta = 1.0 / 60.0);
    void Restart(uint32_t seed = 7);

    Scene& scene() { return game->scene(); }
    SpawnedLocation* location() { return SpawnedLocation::Current(); }
    EnemyArmy* enemies() { return location()->enemyArmy.Get(); }
    HeroArmy* heroes() { return location()->heroArmy.Get(); }

    // A combatant from a content template at `pos`.
    template <class T = Entity>
    T* Spawn(const std::string& templateId, Vector3 pos) {
        GameObject* g = ContentLibrary::Get().Instantiate(scene(), templateId, pos, {}, nullptr);
        return g ? g->GetComponent<T>() : nullptr;
    }
    // A bare combatant (no rig, no weapon, no AI) of kind T on `layer`.
    template <class T>
    T* MakeBare(Vector3 pos, const char* layer = "Default", double maxHP = 100);
    void Step(int frames = 1) { game->Step(frames); }
    void RunSeconds(double s) { game->Step(static_cast<int>(s / frameDelta_ + 0.5)); }
    // Sets the counter the waves wait for (two heroes sent to battle ever).
    void SetSoldiersSpawned(int n);
    // Collects the sound names the battle asks for while the test runs.
    std::vector<std::string> sounds;

    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    bool withLocation_ = true;
    bool withGameState_ = true;
    double frameDelta_ = 1.0 / 60.0;
    std::filesystem::path dataPath_;  // the save folder when not `dir`
};

GameObject* MakeBareObject(Scene& scene, Vector3 pos, const char* layer);

template <class T>
T* BattleTest::MakeBare(Vector3 pos, const char* layer, double maxHP) {
    GameObject* g = MakeBareObject(scene(), pos, layer);
    scene().SuspendAwake();
    T* e = g->AddComponent<T>();
    e->stats.baseMaxHP = maxHP;
    scene().ResumeAwake();
    return e;
}

}  // namespace km::test
