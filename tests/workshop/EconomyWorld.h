#pragma once
// One headless game with what prices and unlocks talk to: the store (in a fresh folder), the
// timeouts, the game state, the booster list and a stand-in ad manager.

#include <gtest/gtest.h>

#include <memory>

#include "abilities/BoosterManager.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "services/GameUtils.h"
#include "services/StandInAdManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km::test {

class EconomyWorld : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    GameManager* gm = nullptr;
    BoosterManager* boosters = nullptr;
    StandInAdManager* ads = nullptr;

    void SetUp() override {
        ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            ads = s.CreateObject("Ads")->AddComponent<StandInAdManager>();
            GameObject* state = s.CreateObject("Game");
            gm = state->AddComponent<GameManager>();
            boosters = state->AddComponent<BoosterManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
    }
    void TearDown() override {
        game.reset();
        ResetGameGlobals();
    }
};

}  // namespace km::test
