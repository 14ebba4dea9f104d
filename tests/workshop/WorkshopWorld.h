#pragma once
// One headless world with the first location and its three workshops: the store (in a fresh
// folder), the timeouts, the game state, the skins, an endless floor, the location template
// (it opens itself on its first frame) and a fixed seed. The content is the source tree's.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "battle/HeroArmy.h"
#include "core/GameManager.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"
#include "workshop/HeroWorkshop.h"
#include "world/SpawnedLocation.h"

namespace km::test {

// Loads content/ of the source tree (with its collision layers) once for the whole run.
void LoadWorkshopContent();

class WorkshopWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadWorkshopContent(); }
    void SetUp() override;
    void TearDown() override;

    // Boots the world without running a frame; `beforeStart` runs after every component woke
    // and before the location opens (set the player's level, gold or stats there).
    void Boot(uint32_t seed = 7, std::function<void()> beforeStart = {});
    // Boots a new game on an empty save, as if the world had never run.
    void Fresh(uint32_t seed = 7);
    // Ends the run (writing the store) and boots again from the same folder.
    void Restart(uint32_t seed = 7, std::function<void()> beforeStart = {});

    void Step(int frames = 1) { game->Step(frames); }
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }

    Scene& scene() { return game->scene(); }
    GameManager* gm() { return GameManager::Instance(); }
    SpawnedLocation* location() { return SpawnedLocation::Current(); }
    HeroArmy* heroes() { return location()->heroArmy.Get(); }
    HeroWorkshop* workshop(int n) { return HeroWorkshop::At(n); }
    // Heroes of the scene that are not in the battle yet (walking in the workshop column).
    int HeroesInWorkshops() const;

    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    bool withSkins = true;  // the skin list the workshops build their line from
};

}  // namespace km::test
