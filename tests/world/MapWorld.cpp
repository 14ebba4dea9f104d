/*
 * Builds a shortened road out of the real content and runs headless games on it. The suite set-up
 * edits the shipped JSON in memory and registers the results under "test/" names, which Boot then
 * instantiates into a scene assembled by hand. The data folder belongs to the fixture and not to
 * the game, so Restart finds what the last run saved. Boot steps no frames itself: tests call Step
 * before they look for an open location.
 */
#include "MapWorld.h"

#include <filesystem>
#include <fstream>

#include "abilities/BoosterManager.h"
#include "battle/DamageSource.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "support/GameGlobals.h"
#include "workshop/HeroWorkshop.h"

namespace km::test {

namespace {

// The path is relative to the content folder. An unreadable file is recorded as a failure without
// stopping, and the document is returned as it stands.
nlohmann::json ReadSourceJson(const std::string& relative) {
    nlohmann::json doc;
    std::string error;
    std::filesystem::path file =
        std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content" / relative;
    if (!ReadJsonFile(file, doc, error)) ADD_FAILURE() << error;
    return doc;
}

// The first location's scene, reading its waves from `waves` and describing `workshops`.
nlohmann::json FixtureLocation(const std::string& waves,
                               const std::vector<std::string>& workshops) {
    nlohmann::json loc = ReadSourceJson("templates/locations/first.json");
    // Opening is left to the map, which picks the location from the saved index.
    for (auto& c : loc["components"])
        if (c["type"] == "SpawnedLocation") c["openOnStart"] = false;
    for (auto& child : loc["children"]) {
        if (!child.contains("components")) continue;
        for (auto& c : child["components"]) {
            if (c["type"] == "EnemyArmy") c["wavesDocument"] = waves;
            if (c["type"] == "HeroArmy") {
                // The list is replaced, not extended, and names classes only: ids and unlock
                // levels come from the map's sharing-out at start.
                c["workshopInfo"] = nlohmann::json::array();
                for (auto& w : workshops) c["workshopInfo"].push_back({{"heroClass", w}});
            }
        }
    }
    return loc;
}

}  // namespace

void MapWorld::SetUpTestSuite() {
    // Other suites of this program install their own library: this one is built once and
    // installed again for every run of the suite.
    static std::shared_ptr<ContentLibrary> built;
    if (built) {
        ContentLibrary::Set(built);
        return;
    }
    std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
    std::vector<std::string> errors;
    // Boot looks up the "Ground" layer by name, so the layers have to be loaded before any world
    // is built.
    PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
    auto library = std::make_shared<ContentLibrary>();
    library->LoadFolder(root, errors);
    // One grunt is the whole battle, so killing it wins the location. It also carries all the
    // experience: for loc_a, 5000 x 2 workshops / 1 wave = 10000.
    library->AddDocument(
        "test/waves_one",
        nlohmann::json::parse(R"({"waves": [{"spawnInterval": 0.2, "maxInBattle": 1,
                            "mobs": [{"entity": "battle/enemies/grunt", "count": 1}]}]})"));
    library->AddTemplate("test/loc_a", FixtureLocation("test/waves_one", {"Knight", "Archer"}),
                         errors);
    library->AddTemplate("test/loc_b",
                         FixtureLocation("test/waves_one", {"Knight", "Archer", "Mage"}), errors);
    // The map of the content with a shorter road: a, b, a marker whose scene is missing, end.
    nlohmann::json map = ReadSourceJson("templates/map/map.json");
    for (auto& child : map["children"])
        if (child["name"] == "Markers") {
            // A reference into the map document, so the assignment below edits the map itself. The
            // end marker is copied out first because that assignment replaces the whole array. The
            // content needs at least three markers before its last.
            auto& markers = child["children"];
            nlohmann::json end = markers.back();
            nlohmann::json kept = nlohmann::json::array();
            const char* names[] = {"test/loc_a", "test/loc_b", "test/not_in_the_content"};
            for (int i = 0; i < 3; ++i) {
                nlohmann::json m = markers[static_cast<size_t>(i)];
                for (auto& c : m["components"])
                    if (c["type"] == "Location") c["locationTemplate"] = names[i];
                kept.push_back(m);
            }
            kept.push_back(end);
            markers = kept;
        }
    for (auto& c : map["components"])
        if (c["type"] == "MapManager") {
            // The manager finds its markers by path, so the list is rebuilt from the four that
            // were kept; it must follow the swap above, or it would name markers that are gone.
            nlohmann::json list = nlohmann::json::array();
            for (auto& child : map["children"])
                if (child["name"] == "Markers")
                    for (auto& m : child["children"])
                        list.push_back("Markers/" + m["name"].get<std::string>());
            c["locations"] = list;
        }
    library->AddTemplate("test/map", map, errors);
    for (auto& e : errors) ADD_FAILURE() << e;
    built = library;
    ContentLibrary::Set(library);
}

void MapWorld::SetUp() {
    ResetGameGlobals();
    Screen::SetSize(540, 960);
}

void MapWorld::TearDown() {
    // The world has to be destroyed before the count is read, since its workshops are still
    // registered while it lives.
    game.reset();
    EXPECT_EQ(HeroWorkshop::Count(), 0) << "every workshop goes with its world";
    Time::SetTimeScale(1);
    ResetGameGlobals();
}

void MapWorld::Boot(std::function<void()> beforeStart) {
    // Without this, the assignment below would build the new game while the old one still existed,
    // and two worlds would share the same static instances.
    game.reset();
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.seed = 5;
    o.boot = [](Scene& s) {
        // The store and the game state are created before the map, so they are already there when
        // it is instantiated.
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
        ContentLibrary::Get().Instantiate(s, "workshop/skins", {}, {}, nullptr);
        ContentLibrary::Get().Instantiate(s, "test/map", {}, {}, nullptr);
    };
    game = std::make_unique<HeadlessGame>(o);
    // Enemies wait for the player's first two heroes; these tests are about the road.
    if (GameManager* gm = GameManager::Instance())
        if (gm->SolidersEverSpawned() < 2) gm->SetSolidersEverSpawned(2);
    if (beforeStart) beforeStart();
}

void MapWorld::Restart(std::function<void()> beforeStart) {
    // Needs a game from an earlier Boot. Quitting comes first, while the world still exists; Boot
    // then destroys it and starts again on the same folder.
    game->Quit();
    Boot(std::move(beforeStart));
}

void MapWorld::KillEnemies() {
    SpawnedLocation* loc = location();
    ASSERT_NE(loc, nullptr);
    EnemyArmy* enemies = loc->enemyArmy.Get();
    ASSERT_NE(enemies, nullptr);
    // The targets are gathered before any is hit, so a death that changes the army's list cannot
    // disturb the loop over it. The victory itself plays out over later frames, which the caller
    // has to run.
    std::vector<Entity*> alive;
    for (auto& ref : enemies->units)
        if (Entity* e = ref.Get())
            if (!e->stats.isDead) alive.push_back(e);
    for (Entity* e : alive) {
        DamageSource hit(nullptr, e, 1e12, DamageSource::Type::TRUE, false);
        e->RecieveDamage(hit);
    }
}

void MapWorld::TapMarker(Location* marker) {
    ASSERT_NE(marker, nullptr);
    Camera* cam = map()->mapCamera.Get();
    ASSERT_NE(cam, nullptr);
    // The tap takes screen coordinates, so the depth is dropped. A marker outside the map camera's
    // view would give a point off the screen.
    Vector3 screen = cam->WorldToScreenPoint(marker->transform().position());
    game->Tap({screen.x, screen.y});
}

}  // namespace km::test
