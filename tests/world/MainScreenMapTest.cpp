// The main screen as content builds it: the map opens the saved location, the map button
// (tapped through the input layer) shows the map with the battle paused, Escape comes back,
// and Escape on an empty back stack asks to quit.

#include <gtest/gtest.h>

#include <memory>

#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "presentation/ExitGameDialog.h"
#include "presentation/UIStack.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/HeroWorkshop.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"
#include "world/TopBarLink.h"

namespace km {
namespace {

// Boots the main scene headless on the source tree's content and drives it with taps and the back
// button, reading the outcome from the live managers. The content library is loaded once for the
// suite, while each test gets its own data folder and game. Globals are reset before the boot and
// again after the game is gone, because the managers are reached through static accessors. The
// test is one continuous story, so each stage starts from the state the previous one left.
class MainScreenMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto library = std::make_shared<ContentLibrary>();
        library->LoadFolder(root, errors);
        for (auto& e : errors) ADD_FAILURE() << e;
        ContentLibrary::Set(library);
    }
    void SetUp() override {
        test::ResetGameGlobals();
        Screen::SetSize(540, 960);
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [](Scene& s) {
            // The assertion leaves only this lambda: a failed boot is recorded, SetUp runs on, and
            // the test body is then skipped.
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            // A player who answered the privacy question long ago: nothing holds the battle.
            GDPRManager::SetInitialSet(true);
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step(2);
    }
    void TearDown() override {
        game.reset();
        // The map slows the static time scale to 0.01, so a test that stops while paused would
        // otherwise pass that on to the next one.
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }
    void TapUi(RectTransform* target) {
        ASSERT_NE(target, nullptr);
        Rect r = target->rect();
        // The matrices apply right to left: widget to canvas, then canvas to screen. The
        // rectangle's origin counts: x -50 with width 100 gives a middle of 0.
        Vector2 at = (target->canvas()->CanvasToScreen(nullptr) * target->toCanvas())
                         .Apply({r.x + r.width / 2, r.y + r.height / 2});
        game->Tap(at);
    }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(MainScreenMapTest, MapButtonPausesAndEscapeReturnsThenAsksToQuit) {
    MapManager* map = MapManager::Instance();
    ASSERT_NE(map, nullptr);
    SpawnedLocation* loc = SpawnedLocation::Current();
    ASSERT_NE(loc, nullptr) << "the map opened the saved location";
    EXPECT_EQ(loc->ID(), 0);
    EXPECT_GE(HeroWorkshop::Count(), 3);
    EXPECT_GT(GameManager::GoldOnLevel[0], 0) << "the expected-gold table is filled at start";
    EXPECT_FALSE(map->IsInMap());

    TopBarLink* link = game->scene().FindComponent<TopBarLink>();
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->mapButton.Get(), nullptr);
    EXPECT_EQ(GameManager::Instance()->blackBackground.Get(), link->blackBackground.Get());
    TapUi(link->mapButton->GetComponent<RectTransform>());
    EXPECT_TRUE(map->IsInMap());
    // The map is the one reason to pause, and it slows the battle to a hundredth instead of
    // stopping time.
    EXPECT_EQ(loc->PauseReasons, 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);

    game->PressBack();
    game->Step();
    EXPECT_FALSE(map->IsInMap());
    EXPECT_EQ(SpawnedLocation::Current(), loc) << "the same battle resumes";
    EXPECT_EQ(loc->PauseReasons, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // The next press asks to quit only if nothing is left on the back stack.
    EXPECT_EQ(UIStack::Default().Count(), 0u);

    game->PressBack();
    game->Step(30);
    ExitGameDialog* dialog = game->scene().FindComponent<ExitGameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isOpen) << "Escape on an empty stack asks to quit";
}

}  // namespace
}  // namespace km
