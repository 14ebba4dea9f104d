/*
 * Builds, restarts and tears down the headless world that the workshop tests run in. Boot does the
 * common work; Fresh empties the save first, while Restart quits the running game and keeps its
 * folder. None of them runs a frame, so the location has not opened when they return.
 */
#include "WorkshopWorld.h"


#include "abilities/BoosterManager.h"
#include "battle/Hero.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/SourceContent.h"

namespace km::test {

void LoadWorkshopContent() { InstallSourceContent(); }

void WorkshopWorld::SetUp() {
    SaveHandler::ResetForTests();
    Utils::ResetState();
    Screen::SetSize(540, 960);
    Boot();
}

void WorkshopWorld::TearDown() {
    // The workshops live in the game's scene, so it must be destroyed before they are counted.
    game.reset();
    EXPECT_EQ(HeroWorkshop::Count(), 0) << "every workshop goes with its world";
    Time::SetTimeScale(1);
}

void WorkshopWorld::Boot(uint32_t seed, std::function<void()> beforeStart) {
    game.reset();
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.seed = seed;
    // Services and game state are created before the location that uses them. The skin flag is
    // read here, so a test that changes it must boot again, as SetUp has already booted once.
    o.boot = [this](Scene& s) {
        GameObject* services = s.CreateObject("Services");
        services->AddComponent<SaveHandler>();
        services->AddComponent<Utils>();
        GameObject* state = s.CreateObject("Game");
        state->AddComponent<GameManager>();
        state->AddComponent<BoosterManager>();
        PhysicsWorld::Ensure(s);
        GameObject* floor = s.CreateObject("Floor");
        floor->SetLayer(Layers::FromName("Ground"));
        floor->AddComponent<PlaneCollider>();
        if (withSkins) ContentLibrary::Get().Instantiate(s, "workshop/skins", {}, {}, nullptr);
        ContentLibrary::Get().Instantiate(s, "locations/first", {}, {}, nullptr);
    };
    game = std::make_unique<HeadlessGame>(o);
    if (beforeStart) beforeStart();
}

void WorkshopWorld::Fresh(uint32_t seed) {
    // The old world goes before its folder is emptied, so it cannot write there afterwards.
    game.reset();
    SaveHandler::ResetForTests();
    for (auto& f : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(f.path());
    Boot(seed);
}

void WorkshopWorld::Restart(uint32_t seed, std::function<void()> beforeStart) {
    game->Quit();
    Boot(seed, std::move(beforeStart));
}

int WorkshopWorld::HeroesInWorkshops() const {
    std::vector<Hero*> all;
    game->scene().FindComponents(all);
    int n = 0;
    for (Hero* h : all)
        if (!h->IsEnlisted && h->gameObject()->activeInHierarchy()) ++n;
    return n;
}

}  // namespace km::test
