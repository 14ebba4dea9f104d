// The five playable locations as content: each template builds with its own battlefield look,
// wave list and workshops, the waves grow from location to location, and every location ends
// on a boss. Loads the source tree's content, the way the game does.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "battle/Enemy.h"
#include "battle/EnemyArmy.h"
#include "battle/HeroArmy.h"
#include "battle/Wave.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/render/SpriteRenderer.h"
#include "presentation/BattleCameras.h"
#include "world/SpawnedLocation.h"

namespace km::test {
namespace {

struct LocationCase {
    const char* templateId;
    const char* wavesDocument;
    const char* battlefield;  // the template the location's "Battlefield" child is made from
    const char* look;         // the art folder its sprites come from ("" for the meadow's own)
};

// In play order: the map lists them so.
const LocationCase kLocations[] = {
    {"locations/loc1", "battle/waves_1", "battle/battlefield", ""},
    {"locations/loc2", "battle/waves_2", "battle/battlefield_forest", "forest"},
    {"locations/loc3", "battle/waves_3", "battle/battlefield_desert", "desert"},
    {"locations/loc4", "battle/waves_4", "battle/battlefield_snow", "snow"},
    {"locations/loc5", "battle/waves_5", "battle/battlefield_volcano", "volcano"},
};

std::filesystem::path ArtSource(const std::string& sprite) {
    return std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content" / "art" / (sprite + ".svg");
}

std::vector<Wave> ReadWaveList(const char* id, std::vector<std::string>& errors) {
    std::vector<Wave> waves;
    const nlohmann::json* doc = ContentLibrary::Get().Document(id);
    if (!doc) {
        errors.push_back(std::string("no document ") + id);
        return waves;
    }
    EnemyArmy::ReadWaves(*doc, std::string(id) + ".json", waves, errors);
    return waves;
}

// Built in a scratch scene that never wakes, as the wave code reads a template's stats.
bool TemplateIsBoss(const std::string& id) {
    Scene scratch;
    scratch.SuspendAwake();
    GameObject* g = ContentLibrary::Get().Instantiate(scratch, id, {}, {}, nullptr);
    Entity* e = g ? g->GetComponent<Entity>() : nullptr;
    return e && e->isBossy;
}

class LocationContentTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        Boot(7, /*withLocation=*/false);
        previousSink_ = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level != LogLevel::Info) logged_.emplace_back(line);
        });
    }
    void TearDown() override {
        Log::SetSink(previousSink_);
        BattleTest::TearDown();
    }
    std::vector<std::string> logged_;
    Log::Sink previousSink_;
};

TEST_F(LocationContentTest, EveryLocationBuildsWithItsLookWavesAndWorkshops) {
    for (const LocationCase& c : kLocations) {
        SCOPED_TRACE(c.templateId);
        logged_.clear();
        GameObject* root = ContentLibrary::Get().Instantiate(scene(), c.templateId, {}, {}, nullptr);
        ASSERT_NE(root, nullptr);
        Step();
        for (auto& line : logged_) ADD_FAILURE() << "logged while building: " << line;

        auto* location = root->GetComponent<SpawnedLocation>();
        ASSERT_NE(location, nullptr);
        EnemyArmy* enemies = location->enemyArmy.Get();
        HeroArmy* heroes = location->heroArmy.Get();
        ASSERT_NE(enemies, nullptr);
        ASSERT_NE(heroes, nullptr);
        EXPECT_EQ(enemies->wavesDocument, c.wavesDocument);
        EXPECT_FALSE(enemies->waves.empty()) << "the army read no waves from its document";

        // Three or more workshops, every class among them.
        EXPECT_GE(heroes->workshopInfo.size(), 3u);
        std::set<HeroArmy::HeroSkinClass> classes;
        for (auto& w : heroes->workshopInfo) classes.insert(w.heroClass);
        EXPECT_EQ(classes.size(), 3u);

        // The look rides along as the child the map reads, with the battle camera the main
        // screen drives and the read-out band left off.
        Transform* field = root->transform().Find("Battlefield");
        ASSERT_NE(field, nullptr);
        Transform* camera = field->Find("BattleCamera");
        ASSERT_NE(camera, nullptr);
        EXPECT_NE(camera->gameObject()->GetComponent<MainCameraHandler>(), nullptr);
        Transform* readout = field->Find("ReadoutCamera");
        ASSERT_NE(readout, nullptr);
        EXPECT_FALSE(readout->gameObject()->activeSelf());
        GameObject* fieldObject = field->gameObject();
        std::vector<SpriteRenderer*> sprites;
        fieldObject->GetComponentsInChildren(sprites, true);
        ASSERT_FALSE(sprites.empty());
        const std::string folder = std::string("battlefield/") + c.look + (*c.look ? "/" : "");
        for (const char* piece : {"Sky", "Hills1", "Ground3", "Gates", "SpawnCave", "Tree", "Rock", "Bush"}) {
            Transform* t = field->Find(piece);
            ASSERT_NE(t, nullptr) << piece;
            auto* r = t->gameObject()->GetComponent<SpriteRenderer>();
            ASSERT_NE(r, nullptr) << piece;
            EXPECT_EQ(r->sprite().rfind(folder, 0), 0u) << piece << " shows " << r->sprite();
        }
        for (SpriteRenderer* r : sprites) {
            if (r->sprite().empty()) continue;
            EXPECT_TRUE(std::filesystem::exists(ArtSource(r->sprite()))) << "no art for " << r->sprite();
        }

        scene().Destroy(root);
        Step();
    }
}

TEST_F(LocationContentTest, WaveListsPassTheChecksAndNameRealEnemies) {
    for (const LocationCase& c : kLocations) {
        SCOPED_TRACE(c.wavesDocument);
        std::vector<std::string> errors;
        std::vector<Wave> waves = ReadWaveList(c.wavesDocument, errors);
        for (auto& e : errors) ADD_FAILURE() << e;
        ASSERT_FALSE(waves.empty());
        for (size_t w = 0; w < waves.size(); ++w) {
            EXPECT_FALSE(waves[w].mobs.empty()) << "wave " << w << " would be won at once";
            for (auto& entry : waves[w].mobs) {
                EXPECT_GT(entry.count, 0) << entry.entity;
                EXPECT_GT(entry.xpWeight, 0) << entry.entity << " would carry no experience or gold";
                EXPECT_GT(entry.TemplateStats().baseMaxHP, 0) << entry.entity << " makes no enemy";
            }
            // Some entry must be free to come first, or the wave never starts spawning.
            bool opens = false;
            for (auto& entry : waves[w].mobs) opens = opens || entry.minProgress == 0;
            EXPECT_TRUE(opens) << "wave " << w << " has no entry that may spawn at progress 0";
        }
    }
}

TEST_F(LocationContentTest, WavesGrowFromLocationToLocationAndEachEndsOnABoss) {
    // Fresh save: enemies without a level of their own are at health level 0, so these are
    // the templates' health times the counts.
    ASSERT_EQ(EnemyArmy::DefaultHealthPower(), 0);
    std::vector<std::vector<double>> hp;
    for (const LocationCase& c : kLocations) {
        std::vector<std::string> errors;
        std::vector<double> perWave;
        for (const Wave& w : ReadWaveList(c.wavesDocument, errors)) perWave.push_back(w.WaveHP());
        ASSERT_TRUE(errors.empty()) << errors.front();
        hp.push_back(perWave);
    }
    for (size_t n = 1; n < hp.size(); ++n) {
        SCOPED_TRACE(kLocations[n].templateId);
        EXPECT_GE(hp[n].size(), hp[n - 1].size()) << "fewer waves than the location before";
        // Wave for wave, and the last against the last, tougher than the location before.
        for (size_t i = 0; i < std::min(hp[n].size(), hp[n - 1].size()); ++i)
            EXPECT_GT(hp[n][i], hp[n - 1][i]) << "wave " << i + 1;
        EXPECT_GT(hp[n].back(), hp[n - 1].back()) << "last wave";
    }

    for (const LocationCase& c : kLocations) {
        SCOPED_TRACE(c.wavesDocument);
        std::vector<std::string> errors;
        std::vector<Wave> waves = ReadWaveList(c.wavesDocument, errors);
        ASSERT_FALSE(waves.empty());
        int bosses = 0;
        for (auto& entry : waves.back().mobs)
            if (TemplateIsBoss(entry.entity)) bosses += entry.count;
        EXPECT_GE(bosses, 1) << "the last wave has no boss";
    }
}

// The two kinds the later locations bring: each builds as an enemy with its own look, and
// only the later locations send them.
TEST_F(LocationContentTest, NewEnemyKindsBuildAndComeLater) {
    for (const char* id : {"battle/enemies/shieldbearer", "battle/enemies/brute"}) {
        SCOPED_TRACE(id);
        logged_.clear();
        auto* e = Spawn<Enemy>(id, {2, 0, 0});
        ASSERT_NE(e, nullptr);
        Step();
        for (auto& line : logged_) ADD_FAILURE() << "logged while building: " << line;
        EXPECT_GT(e->stats.baseMaxHP, 60) << "tougher than a grunt";
        std::vector<SpriteRenderer*> sprites;
        e->gameObject()->GetComponentsInChildren(sprites, true);
        int own = 0;
        for (SpriteRenderer* r : sprites) {
            EXPECT_TRUE(std::filesystem::exists(ArtSource(r->sprite()))) << "no art for " << r->sprite();
            if (r->sprite().rfind("rigs/enemy/", 0) != 0 && r->sprite().rfind("rigs/", 0) == 0) ++own;
        }
        EXPECT_GE(own, 2) << "looks like a plain goblin";
        scene().Destroy(e->gameObject());
        Step();
    }
    std::vector<std::string> errors;
    for (const Wave& w : ReadWaveList(kLocations[0].wavesDocument, errors))
        for (auto& entry : w.mobs)
            EXPECT_TRUE(entry.entity != "battle/enemies/shieldbearer" && entry.entity != "battle/enemies/brute")
                << "the first location already sends " << entry.entity;
    bool brute = false, shield = false;
    for (size_t n = 1; n < std::size(kLocations); ++n)
        for (const Wave& w : ReadWaveList(kLocations[n].wavesDocument, errors))
            for (auto& entry : w.mobs) {
                brute = brute || entry.entity == "battle/enemies/brute";
                shield = shield || entry.entity == "battle/enemies/shieldbearer";
            }
    EXPECT_TRUE(brute && shield);
}

}  // namespace
}  // namespace km::test
