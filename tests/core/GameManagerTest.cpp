/*
 * Drives the player's progress state (level, experience, gold, diamonds, sessions and played time)
 * through a headless game on a temporary folder, stepping its frames by hand. The boot callback
 * creates the save store ahead of the game manager that loads from it. Tests change state through
 * the manager, run frames so that level-ups, labels and clocks catch up, then read the state back.
 * Loading is covered by restarting on the same folder or by writing a save file before a boot. The
 * save store and the gold table are static and outlive a game, so the fixture resets them between
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "abilities/BoosterManager.h"
#include "battle/EnemyArmy.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "services/AnalyticsManager.h"
#include "support/TempDir.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

// A stand-in of a booster kind the game does not have: a gold booster's subclass is not the
// gold booster kind.
class GoldBoosterVariant : public GoldBooster {
public:
    using GoldBooster::GoldBooster;
};

class GameManagerTest : public ::testing::Test {
protected:
    // Declared before `game` and so destroyed after it: the store writes into this folder when a
    // game quits.
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;

    // The resets must come before Boot(), because the components created there would otherwise
    // start from what an earlier test left in static state.
    void SetUp() override {
        SaveHandler::ResetForTests();
        Utils::ResetState();
        GameManager::GoldOnLevel.fill(0);
        Boot();
    }
    void TearDown() override {
        game.reset();
        GameManager::GoldOnLevel.fill(0);
    }
    void Boot() {
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        // At 0.05 s a frame, 20 frames make one second; the RunFor() times and frame counts below
        // rest on this.
        o.frameDelta = 0.05;
        o.boot = [](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            GameObject* state = s.CreateObject("Game");
            state->AddComponent<GameManager>();
            state->AddComponent<BoosterManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
    }
    // Quits (the store writes on the way out) and starts again from the same folder.
    void Restart() {
        // Without this reset, the assignment in Boot() would build the new game before destroying
        // the old one. Two games would overlap, and the new one would load the folder before the
        // old one had written its last state.
        game.reset();
        Boot();
    }
    // The manager belongs to one boot, so call this again after Restart() instead of keeping a
    // reference across it.
    GameManager& gm() { return *GameManager::Instance(); }
};

TEST_F(GameManagerTest, FreshStoreStartsAtLevelOneAndCountsTheSession) {
    EXPECT_EQ(gm().Level(), 1);
    EXPECT_EQ(gm().Gold(), 0);
    EXPECT_EQ(gm().Diamonds(), 0);
    EXPECT_EQ(gm().XP(), 0);
    EXPECT_EQ(gm().Session(), 1);
    EXPECT_TRUE(AnalyticsManager::forceUpdateProperties);
    // These are 1.2f, 1.1f and 1.15f widened to double. The plain literals 1.2, 1.1 and 1.15 are
    // different doubles and would fail the exact comparison.
    EXPECT_EQ(gm().costExponent, 1.2000000476837158);
    EXPECT_EQ(gm().powerExponent, 1.100000023841858);
    EXPECT_EQ(gm().rewardExponent, 1.149999976158142);
    Restart();
    EXPECT_EQ(gm().Session(), 2);
}

// A level takes 1000 experience here: 2500 becomes 1500 at level 2 and 500 at level 3. That rest
// is too small for another level, so the last step changes nothing.
TEST_F(GameManagerTest, ExperienceTurnsIntoOneLevelPerFrame) {
    game->Step();
    gm().AddXP(2500);
    EXPECT_EQ(gm().Level(), 1) << "the level-up waits for the frame";
    game->Step();
    EXPECT_EQ(gm().Level(), 2);
    EXPECT_EQ(gm().XP(), 1500);
    EXPECT_FALSE(gm().pauseLevel)
        << "with no level-up screen in the scene, a level-up closes at once";
    game->Step();
    EXPECT_EQ(gm().Level(), 3);
    EXPECT_EQ(gm().XP(), 500);
    game->Step();
    EXPECT_EQ(gm().Level(), 3);
    EXPECT_EQ(SaveHandler::GetSavedInt("Level", 0), 3);
}

TEST_F(GameManagerTest, GoldBoostersAndTheirSubclassesMultiplyEarnedGold) {
    // This refers to the manager's own list, so the pushes and the clear() below affect the next
    // AddGold() without a frame in between.
    auto& active = BoosterManager::Instance()->activeBoosters;
    active.push_back(std::make_shared<GoldBooster>("gold_ad", 2));
    active.push_back(std::make_shared<DamageBooster>("dmg_ad", 1.5f));
    active.push_back(std::make_shared<SpeedBooster>("speed_ad", 2));
    active.push_back(std::make_shared<ArrowBooster>("free_dmg", 6));
    active.push_back(std::make_shared<GoldBoosterVariant>("variant", 100));
    active.push_back(std::make_shared<GoldBooster>("gold_diamond", 3));

    // 10 x 2 x 100 x 3: the variant derives from the gold booster and counts too.
    EXPECT_EQ(gm().AddGold(10, "enemy", true), 6000);
    EXPECT_EQ(gm().Gold(), 6000);
    EXPECT_EQ(gm().SumGold(), 6000);
    // With false as the last argument the boosters are left out too: 10 stays 10 while they are
    // still active.
    EXPECT_EQ(gm().AddGold(10, "refund", false), 10);
    EXPECT_EQ(gm().Gold(), 6010);
    EXPECT_EQ(gm().SumGold(), 6000) << "gold not added to the total is not counted";
    EXPECT_EQ(BoosterManager::Instance()->CurentDamageBonus(), 1.5f);

    active.clear();
    EXPECT_EQ(gm().AddGold(10, "enemy", true), 10);
    // With no booster the bonus is the neutral factor 1, not 0.
    EXPECT_EQ(BoosterManager::Instance()->CurentDamageBonus(), 1.0f);
}

TEST_F(GameManagerTest, GoldEarnedDuringTheLevelUpScreenSkipsTheTotal) {
    // Set by hand with no frame stepped before the gold arrives, because a frame without a
    // level-up screen could close the pause again.
    gm().pauseLevel = true;
    gm().AddGold(25, "enemy", true);
    EXPECT_EQ(gm().Gold(), 25);
    EXPECT_EQ(gm().SumGold(), 0);
}

TEST_F(GameManagerTest, SpendingTakesEqualAmountsAndRefusesMoreOrNegative) {
    gm().SetGold(100);
    gm().SetDiamonds(30);
    struct Case {
        const char* name;
        bool gold;
        double amount;
        bool ok;
        double left;
    };
    // The cases share two balances and run in order. A refusal must leave its balance whole, or
    // the exact spend of 100 gold or 30 diamonds that follows would fail.
    const Case cases[] = {
        {"gold over the balance", true, 100.5, false, 100},
        {"gold negative", true, -1, false, 100},
        {"gold exact", true, 100, true, 0},
        {"diamonds over the balance", false, 31, false, 30},
        {"diamonds negative", false, -5, false, 30},
        {"diamonds exact", false, 30, true, 0},
    };
    test::LogCapture log;
    for (const Case& c : cases) {
        bool ok = c.gold ? gm().TrySpendGold(c.amount, "item")
                         : gm().TrySpendDiamonds(static_cast<int32_t>(c.amount), "item");
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(c.gold ? gm().Gold() : gm().Diamonds(), c.left) << c.name;
    }
    EXPECT_EQ(gm().AddDiamonds(4, "reward"), 4);
    EXPECT_EQ(gm().Diamonds(), 4);
}

TEST_F(GameManagerTest, BaseGoldInterpolatesAndHoldsTheTableEdges) {
    auto& table = GameManager::GoldOnLevel;
    // Entry i holds 10 * i, so an expected value shows which entries were read.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<double>(i) * 10;
    struct Case {
        int32_t level;
        float xp;
        double expected;
    };
    // Level 5 with 250 experience is a quarter of the way from entry 5 to entry 6: 50 + 0.25 * 10
    // = 52.5. From level 999 on the result holds at 9990, whatever the experience, and below 0 it
    // holds at entry 0. INT32_MAX is there because adding 1 to find the next entry would overflow
    // if the level were not limited first.
    const Case cases[] = {
        {5, 0, 50},       {5, 250, 52.5},    {998, 500, 9985},       {999, 0, 9990},
        {999, 900, 9990}, {1500, 300, 9990}, {INT32_MAX, 999, 9990}, {-3, 0, 0},
        {0, 500, 5},
    };
    for (const Case& c : cases) {
        gm().SetLevel(c.level);
        gm().SetXP(c.xp);
        EXPECT_DOUBLE_EQ(gm().BaseGoldAmount(), c.expected)
            << "level " << c.level << ", xp " << c.xp;
    }
}

TEST_F(GameManagerTest, TopBarCountsTowardsTheNewValues) {
    Scene& scene = game->scene();
    auto label = [&](const char* n) { return scene.CreateObject(n)->AddComponent<Text>(); };
    GameManager::LevelInfoDisplayer full, lean;
    full.levelLabel = label("Level");
    full.goldLabel = label("Gold");
    full.diamondsLabel = label("Diamonds");
    full.fillBar = scene.CreateObject("Fill")->AddComponent<Image>();
    lean.goldLabel = label("Gold2");  // a read-out with only a gold label
    // The list takes copies of both read-outs, but the labels in them are pointers, so `full` and
    // `lean` still reach the objects the manager updates. The fields `lean` leaves unset must be
    // skipped.
    gm().levelInfoDisplayers = {full, lean};
    GraphicsSwitch* booster = scene.CreateObject("BoosterButton")->AddComponent<GraphicsSwitch>();
    gm().boosterButton = booster;
    game->Step();
    gm().SetXP(250);
    gm().AddGold(1000, "enemy", true);
    gm().AddDiamonds(10, "reward");
    // After 0.25 s the count from 0 to 1000 is under way, and the wide range of 300 to 700 leaves
    // the exact curve open. The further 0.3 s below lets it finish.
    game->RunFor(0.25);
    float gold = gm().goldAnim->Current();
    EXPECT_GT(gold, 300);
    EXPECT_LT(gold, 700);
    EXPECT_EQ(full.goldLabel->text(), Utils::FormatAmount(gold, 5, true));
    game->RunFor(0.3);
    EXPECT_EQ(full.levelLabel->text(), "Level 1");
    EXPECT_EQ(full.goldLabel->text(), "1K");
    EXPECT_EQ(full.diamondsLabel->text(), "10");
    // 250 of the 1000 experience a level takes fills a quarter of the bar.
    EXPECT_FLOAT_EQ(full.fillBar->fillAmount(), 0.25f);
    EXPECT_EQ(lean.goldLabel->text(), "1K");

    gm().SetLevel(3);
    game->Step();
    EXPECT_EQ(booster->State(), 0);
    gm().SetLevel(4);
    game->Step();
    EXPECT_EQ(full.levelLabel->text(), "Level 4");
    EXPECT_EQ(booster->State(), 1) << "the booster button lights up above level 3";
}

TEST_F(GameManagerTest, WaveReadOutAndMainMenuFollowTheCurrentLocation) {
    Scene& scene = game->scene();
    GameObject* menu = scene.CreateObject("MainMenu");
    gm().mainMenu = menu;
    game->Step();
    EXPECT_TRUE(menu->activeSelf()) << "no location: nothing pauses the battle";
    ASSERT_NE(gm().waveInfo.barAnim, nullptr);

    GameObject* place = scene.CreateObject("Location");
    auto* location = place->AddComponent<SpawnedLocation>();
    location->enemyArmy = place->AddComponent<EnemyArmy>();
    // The army and its wave number are in place before the frame that reads them. The test never
    // hands the location to the manager, which has to find it by itself.
    location->enemyArmy->SetWaveNumber(2);
    location->SoftClose();
    game->Step();
    EXPECT_FALSE(menu->activeSelf());
    // Only the wave number was set on this army, so the count after the slash is 0.
    EXPECT_EQ(gm().waveInfo.waveText, "Wave 2/0");
    location->SoftOpen();
    game->Step();
    EXPECT_TRUE(menu->activeSelf());
}

TEST_F(GameManagerTest, PlayingTimeCountsEverySecond) {
    // Only whole seconds count, so 3.5 s give 3. Stopping half a second later keeps the check away
    // from the frame on which the third second ends.
    game->RunFor(3.5);
    EXPECT_EQ(gm().TimeSpentPlaying(), 3);
}

TEST_F(GameManagerTest, GoingToTheBackgroundStoresWhenAndWritesAtOnce) {
    game->Step();
    gm().SetGold(42);  // an ordinary write, not due for 2 s
    game->AdvanceWallClock(90);
    game->Pause();
    DateTime left = game->clock().now();
    // The store keeps whole seconds, so the clock's value is cut to the second before comparing.
    EXPECT_EQ(SaveHandler::GetSavedDatetime("LastPlayed", {}), left.TruncatedToSecond());
    auto bytes = test::ReadFile(dir / "save.txt");
    // Reads the file itself, since the store in memory would show 42 even if nothing had been
    // written.
    std::string text = SaveHandler::Decipher(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_NE(text.find("Gold:42;"), std::string::npos) << text;
    EXPECT_NE(text.find("LastPlayed:" + left.ToInvariantText() + ";"), std::string::npos) << text;
}

TEST_F(GameManagerTest, RestartFromTheSameFolderGivesTheSameState) {
    game->Step();
    gm().AddGold(1234.5, "enemy", true);
    gm().AddDiamonds(17, "reward");
    gm().AddXP(2300);
    gm().SetSolidersEverSpawned(12);
    // Long enough for two level-ups, 2300 to 1300 to 300, and for some played seconds to be
    // counted.
    game->RunFor(2.5);
    const int32_t level = gm().Level();
    const float xp = gm().XP();
    const float played = gm().TimeSpentPlaying();
    ASSERT_EQ(level, 3);
    Restart();
    EXPECT_EQ(gm().Gold(), 1234.5);
    EXPECT_EQ(gm().SumGold(), 1234.5);
    EXPECT_EQ(gm().Diamonds(), 17);
    EXPECT_EQ(gm().Level(), level);
    EXPECT_EQ(gm().XP(), xp);
    EXPECT_EQ(gm().SolidersEverSpawned(), 12);
    EXPECT_EQ(gm().TimeSpentPlaying(), played);
    EXPECT_EQ(gm().Session(), 2);
}

// ---- values a damaged or hand-edited save brings ----

struct ExtremeCase {
    const char* name;
    const char* values;  // line 2 of the save file
    // From here on, the state expected right after the boot, before any play.
    int32_t level;
    float xp;
    double gold;
    int32_t diamonds;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes,
// so it must stay in the namespace of ExtremeCase.
void PrintTo(const ExtremeCase& c, std::ostream* os) {
    *os << c.name;
}

class GameManagerExtremeTest : public GameManagerTest,
                               public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(GameManagerExtremeTest, AreClampedOnceAndStayInRangeWhilePlaying) {
    const auto& c = GetParam();
    // SetUp() has already booted a game. It must quit before the file is written, or its own write
    // on the way out would replace the prepared save.
    game.reset();
    std::vector<uint8_t> bytes = SaveHandler::Cipher(std::string("SaveVersion: 2\n") + c.values);
    test::WriteFile(dir / "save.txt", std::string(bytes.begin(), bytes.end()));
    // Capturing starts before Boot(), because the clamping is logged during the load.
    test::LogCapture log;
    Boot();
    EXPECT_EQ(gm().Level(), c.level);
    EXPECT_EQ(gm().XP(), c.xp);
    EXPECT_EQ(gm().Gold(), c.gold);
    EXPECT_EQ(gm().Diamonds(), c.diamonds);
    // One line stands for the whole load, even where both gold and diamonds are out of range.
    EXPECT_EQ(std::count_if(
                  log.lines().begin(), log.lines().end(),
                  [](const std::string& l) { return l.find("were clamped") != std::string::npos; }),
              1);

    // A few seconds of play: levels never wrap, gold keeps counting, nothing turns NaN.
    gm().AddGold(5, "enemy", true);
    gm().AddDiamonds(std::numeric_limits<int32_t>::max(), "reward");
    gm().AddXP(std::numeric_limits<float>::infinity());
    game->Step(30);
    EXPECT_GE(gm().Level(), c.level);
    EXPECT_LE(gm().Level(), GameManager::kMaxLevel);
    EXPECT_TRUE(std::isfinite(gm().XP()) && gm().XP() >= 0 && gm().XP() <= GameManager::kMaxXP)
        << gm().XP();
    // With gold at the largest double, c.gold + 5 rounds back to the same number, as neighbouring
    // doubles there lie much further apart than 5.
    EXPECT_TRUE(std::isfinite(gm().Gold()) &&
                gm().Gold() >= std::min(c.gold + 5, std::numeric_limits<double>::max()))
        << gm().Gold();
    EXPECT_EQ(gm().Diamonds(), std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(std::isfinite(gm().BaseGoldAmount()));
}

constexpr double kMaxGold = std::numeric_limits<double>::max();

// In the values, `|` divides the entries into sections: Level and Diamonds stand in the first,
// Gold in the second, XP in the third. Floats near 2E+10 are 2048 apart, so taking 1000 off for a
// level would round back to the same number and the levels would never stop rising.
INSTANTIATE_TEST_SUITE_P(
    GameManager, GameManagerExtremeTest,
    ::testing::Values(
        ExtremeCase{"LevelAtTheTopOfTheInteger", "Level:2147483647;||||", GameManager::kMaxLevel, 0,
                    0, 0},
        ExtremeCase{"NegativeLevel", "Level:-5;||||", 1, 0, 0, 0},
        ExtremeCase{"InfiniteExperience", "||XP:Infinity;||", 1, GameManager::kMaxXP, 0, 0},
        ExtremeCase{"ExperienceWhereFloatsStopCounting", "||XP:2E+10;||", 1, GameManager::kMaxXP, 0,
                    0},
        ExtremeCase{"NegativeExperience", "||XP:-40;||", 1, 0, 0, 0},
        ExtremeCase{"NaNGold", "|Gold:NaN;SumGold:NaN;||", 1, 0, 0, 0},
        ExtremeCase{"InfiniteGold", "|Gold:Infinity;||", 1, 0, kMaxGold, 0},
        ExtremeCase{"NegativeGoldAndDiamonds", "Diamonds:-3;|Gold:-50;||", 1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerTest, AtTheTopLevelExperienceWaitsWithoutAWriteEveryFrame) {
    gm().SetLevel(GameManager::kMaxLevel);
    gm().SetXP(5000);
    game->RunFor(3);
    // Played seconds are ordinary writes, at most one per 2 s; a level-up is a quick save,
    // which would write on every one of these frames.
    int writes = 0;
    // Twenty frames are one second, shorter than the 2 s between ordinary writes, so at most one
    // write can fall among them. A write shows as a changed time stamp across the step.
    for (int frame = 0; frame < 20; ++frame) {
        const float before = SaveHandler::changedTime();
        game->Step();
        writes += SaveHandler::changedTime() != before;
    }
    EXPECT_EQ(gm().Level(), GameManager::kMaxLevel);
    EXPECT_EQ(gm().XP(), 5000);
    EXPECT_LE(writes, 1);
}

}  // namespace
}  // namespace km
