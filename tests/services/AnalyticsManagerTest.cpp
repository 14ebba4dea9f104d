#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "services/AnalyticsManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::istringstream in(test::ReadFile(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class AnalyticsManagerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;

    void SetUp() override { test::ResetGameGlobals(); }
    void TearDown() override {
        game.reset();
        test::ResetGameGlobals();
    }
    void Boot(std::filesystem::path dataDir, bool withGameState) {
        HeadlessGame::Options o;
        o.dataDir = std::move(dataDir);
        o.frameDelta = 0.05;
        o.boot = [withGameState](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            s.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
            if (withGameState) s.CreateObject("Game")->AddComponent<GameManager>();
        };
        game = std::make_unique<HeadlessGame>(o);
    }
};

TEST_F(AnalyticsManagerTest, OneInstanceSurvivesAndASecondCopyDestroysItself) {
    Boot(dir.path(), false);
    AnalyticsManager* first = AnalyticsManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->gameObject()->persistent());
    GameObject* copy = game->scene().CreateObject("Analytics2");
    copy->AddComponent<AnalyticsManager>();
    game->Step();
    EXPECT_EQ(AnalyticsManager::Instance(), first);
    EXPECT_EQ(game->scene().Find("Analytics2"), nullptr);
}

TEST_F(AnalyticsManagerTest, JournalInAWritableFolderMakesTheServiceAvailable) {
    Boot(dir.path(), false);
    game->Step();
    AnalyticsManager* a = AnalyticsManager::Instance();
    EXPECT_TRUE(a->isAnalyticsInitialized());
    EXPECT_FALSE(a->isAnalyticsInitializedError());
    EXPECT_TRUE(std::filesystem::exists(dir / std::string(AnalyticsManager::kJournalFileName)));
}

TEST_F(AnalyticsManagerTest, UnwritableDataFolderRaisesTheErrorFlag) {
    // A regular file where the folder should be: nothing can be created below it, even as root.
    test::WriteFile(dir / "occupied", "x");
    test::LogCapture log;
    Boot(dir / "occupied", false);
    game->Step();
    AnalyticsManager* a = AnalyticsManager::Instance();
    EXPECT_FALSE(a->isAnalyticsInitialized());
    EXPECT_TRUE(a->isAnalyticsInitializedError());
    EXPECT_TRUE(log.Contains("analytics stays off"));
}

TEST_F(AnalyticsManagerTest, StalePropertiesAreSentOnceEveryThreeSeconds) {
    Boot(dir.path(), true);
    auto journal = dir / std::string(AnalyticsManager::kJournalFileName);
    game->RunFor(2.9);
    EXPECT_TRUE(Lines(journal).empty()) << "the first send waits 3 s";
    game->RunFor(0.3);
    auto lines = Lines(journal);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("user_level":"1")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("play_count":"1")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("hc_count":"0")"), std::string::npos) << lines[0];
    EXPECT_FALSE(AnalyticsManager::forceUpdateProperties);

    game->RunFor(3.0);
    EXPECT_EQ(Lines(journal).size(), 1u) << "nothing changed: nothing sent";

    GameManager::Instance()->SetLevel(2);
    GameManager::Instance()->AddDiamonds(7, "test");
    game->RunFor(3.1);
    lines = Lines(journal);
    ASSERT_EQ(lines.size(), 2u) << "two changes within 3 s make one send";
    EXPECT_NE(lines[1].find(R"("user_level":"2")"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(R"("hc_count":"7")"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace km
