#pragma once
// A headless world with the map and a short road: two fixture locations (the first
// location's battle with a single one-enemy wave; the second with three workshops and the
// same wave), a marker whose template is missing, and the end marker. The store lives in a
// fresh folder that survives restarts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/GameManager.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"
#include "world/Location.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"

namespace km::test {

class MapWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Boots from the folder; `beforeStart` runs once everything woke, before the map opens
    // the saved location.
    void Boot(std::function<void()> beforeStart = {});
    void Restart(std::function<void()> beforeStart = {});
    void Step(int frames = 1) { game->Step(frames); }
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }

    MapManager* map() { return MapManager::Instance(); }
    SpawnedLocation* location() { return SpawnedLocation::Current(); }
    // Deals every living enemy of the open location more than its health.
    void KillEnemies();
    // Taps a map marker through the input layer, where the map camera shows it.
    void TapMarker(Location* marker);

    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

}  // namespace km::test
