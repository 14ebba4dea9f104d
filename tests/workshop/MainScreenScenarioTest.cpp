// The main screen as the player meets it: boots the scene headless, taps the workshops
// through the input layer, lets two minutes pass, then quits and comes back.

#include <gtest/gtest.h>

#include <vector>

#include "WorkshopWorld.h"
#include "abilities/BoosterManager.h"
#include "battle/Hero.h"
#include "core/GameBoot.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "services/GDPRManager.h"
#include "workshop/LevelableStat.h"
#include "workshop/SkinCards.h"

namespace km {
namespace {

class MainScreenScenarioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::LoadWorkshopContent(); }
    void SetUp() override {
        SaveHandler::ResetForTests();
        Utils::ResetState();
        Screen::SetSize(540, 960);
    }
    void TearDown() override { game.reset(); }

    void Boot() {
        game.reset();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 11;
        o.boot = [](Scene& s) {
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            // A player who answered the privacy question long ago: nothing holds the battle.
            GDPRManager::SetInitialSet(true);
        };
        game = std::make_unique<HeadlessGame>(o);
    }
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }

    // A tap through the input layer on a button of the workshop column, where the armory
    // camera shows it.
    void Tap(Button* button) {
        ASSERT_NE(button, nullptr);
        GameObject* cam =
            game->scene().Find("Armory")->transform().Find("ArmoryCamera")->gameObject();
        Vector3 screen =
            cam->GetComponent<Camera>()->WorldToScreenPoint(button->transform().position());
        Vector2 at{screen.x, screen.y};
        Input::PointerDown(0, at);
        game->Step();
        Input::PointerUp(0, at);
        game->Step();
    }
    int HeroesInWorkshops() {
        std::vector<Hero*> all;
        game->scene().FindComponents(all);
        int n = 0;
        for (Hero* h : all) n += h->IsEnlisted ? 0 : 1;
        return n;
    }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(MainScreenScenarioTest, WorkshopsArmHeroesWhoWinGoldAndTheRunComesBack) {
    Boot();
    game->Step(2);
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(HeroWorkshop::Count(), 3);
    HeroWorkshop* knight = HeroWorkshop::At(0);
    HeroWorkshop* archer = HeroWorkshop::At(1);
    EXPECT_TRUE(knight->fullyWorking) << "the first workshop works from the start";
    EXPECT_FALSE(archer->fullyWorking);

    Tap(knight->smithTapper.Get());
    EXPECT_GT(knight->tapSmithBoost, 0) << "the tap reached the smith";

    // A player at level 5 with a coin buys the second workshop with a tap on its door.
    gm->SetLevel(5);
    gm->SetGold(1);
    Tap(archer->heroTapper.Get());
    // The purchase deals the skin cards (their taps are the skin cards' own tests); claiming
    // gives the workshop its look and sets it to work.
    RunSeconds(0.6);
    ASSERT_NE(CardSelectorScreen::Instance(), nullptr) << "buying a workshop deals the cards";
    CardSelectorScreen::Instance()->Claim();
    EXPECT_EQ(archer->Bought->Level(), 1);
    EXPECT_TRUE(archer->fullyWorking);
    EXPECT_EQ(gm->Gold(), 1) << "for free";

    RunSeconds(120);
    EXPECT_GE(gm->SolidersEverSpawned(), 8) << "heroes were armed and sent to the battle";
    EXPECT_GT(gm->Gold(), 1) << "kills paid gold";
    EXPECT_GT(gm->SumGold(), 0);

    knight->damageLevel->SetLevel(3);
    knight->speedLevel->SetLevel(2);
    knight->critLevel->SetLevel(1);
    knight->healthLevel->SetLevel(4);
    archer->healthLevel->SetLevel(7);
    game->Quit();

    Boot();
    game->Step(2);
    ASSERT_EQ(HeroWorkshop::Count(), 3);
    knight = HeroWorkshop::At(0);
    archer = HeroWorkshop::At(1);
    EXPECT_EQ(knight->damageLevel->Level(), 3);
    EXPECT_EQ(knight->speedLevel->Level(), 2);
    EXPECT_EQ(knight->critLevel->Level(), 1);
    EXPECT_EQ(knight->healthLevel->Level(), 4);
    EXPECT_EQ(archer->healthLevel->Level(), 7);
    EXPECT_TRUE(archer->fullyWorking) << "bought in the last run, working from the first frame";
    EXPECT_FALSE(HeroWorkshop::At(2)->fullyWorking);
    // The reopened location was fast-forwarded: heroes already fight and walk in the column,
    // long before a fresh line could have sent any.
    SpawnedLocation* loc = SpawnedLocation::Current();
    ASSERT_NE(loc, nullptr);
    EXPECT_GE(loc->heroArmy->AliveCount(), 2u)
        << "one in battle from each bought workshop at least";
    EXPECT_GE(HeroesInWorkshops(), 4);
}

}  // namespace
}  // namespace km
