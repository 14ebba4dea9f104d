/*
 * Builds and takes down the headless world that each battle test runs in. SetUp clears the game's
 * globals, starts recording sound names and boots; Boot fills a new scene with the services, the
 * optional game state, a floor and the optional location. Its options are remembered so that
 * Restart can boot the same world again on the same save folder. TearDown destroys the world first
 * and only then counts the combatants and projectiles left.
 */
#include "BattleFixture.h"


#include "abilities/BoosterManager.h"
#include "battle/BattleSounds.h"
#include "battle/EntityBody.h"
#include "battle/Projectile.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "support/SourceContent.h"

namespace km::test {

void LoadBattleContent() { InstallSourceContent(); }

void BattleTest::SetUp() {
    ResetGameGlobals();
    // Set before Boot, so sounds asked for while the world starts are recorded too.
    BattleSounds::SetSink([this](std::string_view name) { sounds.emplace_back(name); });
    Boot();
}

void BattleTest::TearDown() {
    game.reset();
    // Every combatant dies with its world.
    EXPECT_EQ(Entity::LiveCount(), 0u);
    EXPECT_EQ(Projectile::LiveCount(), 0u);
    ResetGameGlobals();
    Time::SetTimeScale(1);
}

void BattleTest::SetSoldiersSpawned(int n) {
    // Does nothing in a world booted without the game state.
    if (GameManager* gm = GameManager::Instance()) gm->SetSolidersEverSpawned(n);
}

void BattleTest::Boot(uint32_t seed, bool withLocation, bool withGameState, double frameDelta) {
    withLocation_ = withLocation;
    withGameState_ = withGameState;
    frameDelta_ = frameDelta;
    // The old world must be gone before the next is made, as both would share the global instances
    // and the save folder.
    game.reset();
    HeadlessGame::Options o;
    o.dataDir = dataPath_.empty() ? dir.path() : dataPath_;
    o.seed = seed;
    o.frameDelta = frameDelta;
    o.boot = [withLocation, withGameState](Scene& s) {
        GameObject* services = s.CreateObject("Services");
        services->AddComponent<SaveHandler>();
        services->AddComponent<Utils>();
        if (withGameState) {
            GameObject* state = s.CreateObject("Game");
            state->AddComponent<GameManager>();
            state->AddComponent<BoosterManager>();
        }
        PhysicsWorld::Ensure(s);
        GameObject* floor = s.CreateObject("Floor");
        floor->SetLayer(Layers::FromName("Ground"));
        floor->AddComponent<PlaneCollider>();
        if (withLocation) ContentLibrary::Get().Instantiate(s, "battle/location", {}, {}, nullptr);
    };
    game = std::make_unique<HeadlessGame>(o);
}

void BattleTest::Restart(uint32_t seed) {
    game.reset();
    Boot(seed, withLocation_, withGameState_, frameDelta_);
}

GameObject* MakeBareObject(Scene& scene, Vector3 pos, const char* layer) {
    GameObject* g = scene.CreateObject("Bare");
    // An unknown layer name gives a negative number, which becomes layer 0.
    g->SetLayer(Layers::FromName(layer) < 0 ? 0 : Layers::FromName(layer));
    g->transform().SetPosition(pos);
    // Holds back Awake until the capsule has its size and all parts are on the object, so none of
    // them starts from half-made neighbours.
    scene.SuspendAwake();
    auto* rb = g->AddComponent<Rigidbody>();
    (void)rb;
    auto* capsule = g->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.4f);
    // 0.7 is half the height of 1.4, so the capsule stands on the object's position instead of
    // being centred on it.
    capsule->SetCenter({0, 0.7f, 0});
    g->AddComponent<EntityBody>();
    scene.ResumeAwake();
    return g;
}

}  // namespace km::test
