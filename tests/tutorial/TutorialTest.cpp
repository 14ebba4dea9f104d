// The tutorial as the player meets it on the main screen: the hand on the first workshop, taps
// through the input layer where the hand points, the upgrade screen's step, a restart from the
// same save and damaged markers; and, on a small screen of their own, the rules of a step
// whose button is missing, replaced or gone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "abilities/BoosterManager.h"
#include "abilities/BoosterWindow.h"
#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/Scroller.h"
#include "services/AnalyticsManager.h"
#include "services/GDPRManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "tutorial/TappingHand.h"
#include "tutorial/Tutorial.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"
#include "workshop/StageUpgradeScreen.h"
#include "world/LevelUpScreen.h"

namespace km {
namespace {

// Taps each workshop station asks for. The first test makes 14, checks that the hand stays, then
// makes the 15th.
constexpr int kWorkshopTaps = 15;

// Null when there is no tutorial, no hand for the step, or no TappingHand on it. A non-null result
// does not mean the hand can be seen: a step may hold its hand with the picture hidden, which
// PictureShown tells.
TappingHand* HandOf(const std::string& step) {
    Tutorial* t = Tutorial::Instance();
    GameObject* hand = t ? t->HandOf(step) : nullptr;
    return hand ? hand->GetComponent<TappingHand>() : nullptr;
}

// Runs the real main scene with a fixed seed on a 540 by 960 screen. The save folder belongs to
// the fixture and not to the game, so a test can quit, boot again and find what the earlier run
// stored.
class MainScreenTutorialTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override { Screen::SetSize(540, 960); }
    void TearDown() override {
        // The game goes first, while the time scale it ran with is still in place. The scale is
        // static and would otherwise carry over into the next test.
        game.reset();
        Time::SetTimeScale(1);
    }

    void Boot() {
        // The old game must be gone before the globals are reset and a new one is made. The folder
        // is left alone, so a second Boot in the same test starts from the first one's save.
        game.reset();
        test::ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.seed = 5;
        o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/main")); };
        game = std::make_unique<HeadlessGame>(o);
        // Two frames let the scene start before its singletons are looked up below.
        game->Step(2);
        // A first launch asks for consent over everything; the player allows all.
        if (GDPRManager* consent = GDPRManager::Instance(); consent && !GDPRManager::InitialSet()) {
            consent->AllowAll();
            RunSeconds(1);
        }
        ASSERT_NE(Tutorial::Instance(), nullptr) << "the main scene has the tutorial";
        ASSERT_GE(HeroWorkshop::Count(), 1);
    }
    void Restart() {
        game->Quit();
        Boot();
    }
    // Converts seconds to frames at 60 a second. The added 0.5 rounds to the nearest frame, so 0.7
    // s gives 42 frames even if the product falls just under 42.
    void RunSeconds(double s) { game->Step(static_cast<int>(s * 60 + 0.5)); }

    // Taps where the step's hand points, the way a player follows it.
    void TapTheHand(const std::string& step, int times = 1) {
        for (int i = 0; i < times; ++i) {
            // The hand is looked up again for each tap, because it may move between taps and goes
            // away with the last one. Asking for more taps than the step has left therefore fails
            // here, with the number already made.
            TappingHand* hand = HandOf(step);
            ASSERT_NE(hand, nullptr) << step << ": no hand after " << i << " taps";
            Vector2 at;
            ASSERT_TRUE(hand->TargetScreenPoint(at))
                << step << ": the hand's button cannot be tapped";
            ASSERT_TRUE(hand->PictureShown()) << step;
            game->Tap(at);
        }
    }
    // The screen point of a world-canvas button's centre, through the camera that draws it.
    Vector2 CentreOnScreen(Button* b) {
        // Goes from the button's own rectangle to canvas units, then to the world, then to screen
        // pixels. None of it asks the hand, so the result is an independent measure to compare the
        // hand's position with.
        UiNode node = ResolveUiNode(*b->gameObject());
        Vector2 c = node.toCanvas.Apply(
            {node.rect.x + node.rect.width * 0.5f, node.rect.y + node.rect.height * 0.5f});
        Canvas* canvas = b->gameObject()->GetComponentInParent<Canvas>();
        Vector3 world = canvas->transform().TransformPoint({c.x, c.y, 0});
        Camera* cam = game->scene()
                          .Find("Armory")
                          ->transform()
                          .Find("ArmoryCamera")
                          ->gameObject()
                          ->GetComponent<Camera>();
        Vector3 s = cam->WorldToScreenPoint(world);
        return {s.x, s.y};
    }

    // Declared before the game so that it is destroyed after it: the folder has to outlast
    // whatever the game still does with its files.
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(MainScreenTutorialTest, AFreshSaveWalksTheFirstWorkshopThenTheUpgradeScreen) {
    Boot();
    HeroWorkshop* first = HeroWorkshop::At(0);
    ASSERT_EQ(first->info.unlockLevel, 0);

    struct Station {
        const char* step;
        Button* button;
        // A pointer, not a copy, because the value is read after the taps have changed it.
        const float* boost;  // the station's own answer to a tap
    } stations[] = {
        {"worker_boost", first->workerTapper.Get(), &first->tapTransportBoost},
        {"smith_boost", first->smithTapper.Get(), &first->tapSmithBoost},
        {"hero_boost", first->heroTapper.Get(), &first->tapHeroBoost},
    };
    // The order of the stations matters: a station's hand is expected at the top of its round only
    // because finishing the one before brought it up.
    for (const Station& s : stations) {
        SCOPED_TRACE(s.step);
        TappingHand* hand = HandOf(s.step);
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->target.Get(), s.button->gameObject());
        Vector2 at;
        ASSERT_TRUE(hand->TargetScreenPoint(at));
        Vector2 centre = CentreOnScreen(s.button);
        EXPECT_NEAR(at.x, centre.x, 1) << "the hand points at the middle of its tap area";
        EXPECT_NEAR(at.y, centre.y, 1);
        EXPECT_NEAR(hand->FingertipScreenPoint().x, centre.x, 1) << "and its fingertip rests there";

        // The boost is checked straight after the 14 taps, which shows that the tutorial counts a
        // tap without swallowing it.
        TapTheHand(s.step, kWorkshopTaps - 1);
        EXPECT_GT(*s.boost, 0) << "the tap still does the station's own work";
        EXPECT_TRUE(Tutorial::Instance()->IsShown(s.step)) << "one tap short, the hand stays";
        EXPECT_FALSE(Tutorial::FinishedTutorial(s.step));
        TapTheHand(s.step);
        game->Step();
        EXPECT_FALSE(Tutorial::Instance()->IsShown(s.step));
        EXPECT_EQ(HandOf(s.step), nullptr) << "the 15th tap takes the hand away";
        EXPECT_TRUE(Tutorial::FinishedTutorial(s.step));
    }

    // The stage went to analytics, and goes once per save however often it is finished.
    {
        AnalyticsManager* analytics = AnalyticsManager::Instance();
        ASSERT_NE(analytics, nullptr);
        // Reads the journal afresh on each call and counts the quoted stage name, restarting the
        // search one character past each hit. The quotes keep longer names that merely contain
        // this one from being counted.
        auto reports = [&] {
            const std::string journal = test::ReadFile(analytics->JournalPath());
            size_t n = 0;
            for (size_t at = journal.find("\"tutorial_stage_workshop\""); at != std::string::npos;
                 at = journal.find("\"tutorial_stage_workshop\"", at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(reports(), 1u);
        // Finishes the same stage a second time by hand; the count must stay at one.
        Tutorial::FinishedStage("workshop");
        EXPECT_EQ(reports(), 1u);
    }

    // The ground step waits 10 s; the main screen has no ground to tap, so it is passed over
    // without showing anything or being marked done.
    RunSeconds(5);
    // Five seconds in, the step is still within its wait. The six that follow bring the total to
    // 11 s, past the 10 s mark, so the second check covers the moment the step would have
    // appeared.
    EXPECT_TRUE(Tutorial::Instance()->toTap.empty());
    RunSeconds(6);
    EXPECT_TRUE(Tutorial::Instance()->toTap.empty());
    EXPECT_FALSE(Tutorial::FinishedTutorial("ground_tap"));

    // Gold enough for an upgrade: the hand comes from the left of the upgrade button.
    GameManager::Instance()->SetGold(1e6);
    game->Step(2);
    TappingHand* upgrade = HandOf("open_upgrades");
    ASSERT_NE(upgrade, nullptr);
    Vector2 at;
    ASSERT_TRUE(upgrade->TargetScreenPoint(at));
    EXPECT_LT(upgrade->FingertipScreenPoint().x, at.x - 20) << "the hand sits left of the button";
    EXPECT_NEAR(upgrade->FingertipScreenPoint().y, at.y, 1);
    TapTheHand("open_upgrades");
    StageUpgradeScreen* screen = StageUpgradeScreen::Get(game->scene());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isOpen) << "the tap opened the upgrade screen";
    EXPECT_TRUE(Tutorial::FinishedTutorial("open_upgrades"));

    EXPECT_EQ(HandOf("upgrade_dmg"), nullptr) << "the damage row's hand waits half a second";
    // Long enough to clear the half-second wait, with 0.2 s to spare.
    RunSeconds(0.7);
    // Read before the tap, so the check holds whatever level the save starts with.
    const int damageBefore = first->damageLevel->Level();
    TapTheHand("upgrade_dmg");
    game->Step();
    EXPECT_EQ(first->damageLevel->Level(), damageBefore + 1) << "the tap bought a damage level";
    EXPECT_TRUE(Tutorial::FinishedTutorial("upgrade_dmg"));
    EXPECT_EQ(HandOf("upgrade_dmg"), nullptr);
}

TEST_F(MainScreenTutorialTest, AFinishedStepIsNeverShownAgainAndAHalfWalkedChainResumes) {
    Boot();
    TapTheHand("worker_boost", kWorkshopTaps);
    // Leaves 12 of the 15 taps to go. After the restart the step must ask for 15 again, which
    // tells a fresh count from a stored one.
    TapTheHand("smith_boost", 3);  // started, not finished
    Restart();
    EXPECT_EQ(HandOf("worker_boost"), nullptr) << "finished in the last run";
    EXPECT_FALSE(Tutorial::Instance()->IsShown("worker_boost"));
    ASSERT_NE(HandOf("smith_boost"), nullptr) << "the unfinished step comes back";
    EXPECT_EQ(Tutorial::Instance()->Waiting(HeroWorkshop::At(0)->smithTapper.Get())->left,
              kWorkshopTaps)
        << "waiting steps are not saved: the count starts over";

    // Asking again for a finished step shows nothing.
    Tutorial::Instance()->RequireTap(HeroWorkshop::At(0)->workerTapper.Get(), 1, "worker_boost");
    // The name alone decides this: the stored marker for the step turns the request away, even
    // though it asks for just one tap.
    EXPECT_EQ(HandOf("worker_boost"), nullptr);
}

TEST_F(MainScreenTutorialTest, TheHandFollowsTheScrolledColumnAndHidesWhenItsButtonIsOutOfView) {
    Boot();
    TappingHand* hand = HandOf("worker_boost");
    ASSERT_NE(hand, nullptr);
    Vector2 before;
    ASSERT_TRUE(hand->TargetScreenPoint(before));
    Button* worker = HeroWorkshop::At(0)->workerTapper.Get();
    Camera* armory = game->scene()
                         .Find("Armory")
                         ->transform()
                         .Find("ArmoryCamera")
                         ->gameObject()
                         ->GetComponent<Camera>();
    // The upper edge of the workshop view in screen pixels, with y growing upwards. A tap area
    // above it has left the part of the screen this camera draws.
    const float viewTop = armory->pixelRect().y + armory->pixelRect().height;
    // Wherever the tap area is, the hand is on it while it is in the workshop view and gone
    // once it is not.
    int inView = 0, outOfView = 0;
    auto check = [&] {
        Vector2 centre = CentreOnScreen(worker);
        SCOPED_TRACE("tap area at y " + std::to_string(centre.y));
        // Within 10 pixels of the edge neither branch applies, since there the tap area is partly
        // in view and small differences in rounding could decide the answer.
        if (centre.y < viewTop - 10) {
            ++inView;
            EXPECT_TRUE(hand->PictureShown());
            EXPECT_NEAR(hand->FingertipScreenPoint().x, centre.x, 1);
            EXPECT_NEAR(hand->FingertipScreenPoint().y, centre.y, 1);
        } else if (centre.y > viewTop + 10) {
            ++outOfView;
            Vector2 ignored;
            EXPECT_FALSE(hand->TargetScreenPoint(ignored));
            EXPECT_FALSE(hand->PictureShown());
            EXPECT_FALSE(hand->ring->gameObject()->activeSelf()) << "nor its tap ring";
        }
    };

    // A flick from the top carries the column up past its end for a moment, the tap area
    // under the battle band; then it springs back.
    game->Drag({270, 150}, {270, 190}, 8);
    // Three seconds of frames, checked one by one, because the time spent out of view is short and
    // a single check at the end would miss it.
    for (int frame = 0; frame < 180; ++frame) {
        game->Step();
        check();
    }
    // Without these two counts the loop could pass with one of its branches never entered.
    EXPECT_GT(outOfView, 0) << "the flick took the tap area out of the view";
    EXPECT_GT(inView, 0) << "and it came back into it";
    // The finger moved only 40 pixels, so more than 50 shows that the column also kept part of
    // what the flick added.
    EXPECT_GT(CentreOnScreen(worker).y, before.y + 50) << "the column stays moved up";

    // At rest again, moved up, the hand is on the tap area where it now is.
    RunSeconds(2);
    check();
}

TEST_F(MainScreenTutorialTest, ALevelUpFromLevelFourLeadsToTheFreeSpeedBooster) {
    Boot();
    GameManager* gm = GameManager::Instance();
    gm->SetLevel(3);
    gm->SetDiamonds(5);
    // The level-up creates the step and opens its own window in one go. The hand therefore exists
    // at once but stays hidden until Claim has closed the window.
    gm->LevelUp();
    game->Step(2);
    TappingHand* open = HandOf("open_boosters");
    ASSERT_NE(open, nullptr) << "level 4 offers the booster tutorial";
    EXPECT_FALSE(open->PictureShown()) << "not over the level-up window";
    LevelUpScreen::Instance()->Claim();
    RunSeconds(1);
    // The shop's button shows from level 4 through its graphics switch, which the game
    // state sets when it holds it; until the button shows, the hand waits unseen.
    Button* shop = BoosterManager::Instance()->shopButton.Get();
    ASSERT_NE(shop, nullptr);
    if (!shop->gameObject()->activeInHierarchy()) {
        EXPECT_FALSE(open->PictureShown()) << "no hand over a hidden button";
        // The switch sits on the button's parent, not on the button. State 1 is the one that shows
        // it, which the picture check below depends on.
        shop->gameObject()->parent()->GetComponent<GraphicsSwitch>()->SetState(1);
        game->Step(2);
    }
    ASSERT_TRUE(open->PictureShown()) << "the window has gone and the button shows";
    Vector2 at;
    ASSERT_TRUE(open->TargetScreenPoint(at));
    // Asked to come from the left, the hand comes from the right: the button is at the
    // screen's left edge.
    EXPECT_GT(std::fabs(open->FingertipScreenPoint().x - at.x), 20) << "beside the button";
    EXPECT_GT(open->FingertipScreenPoint().x, 0) << "on the screen";

    TapTheHand("open_boosters");
    RunSeconds(1);
    ASSERT_NE(BoosterWindow::Instance(), nullptr);
    EXPECT_TRUE(BoosterWindow::Instance()->isOpen) << "the tap opened the shop";
    EXPECT_TRUE(BoosterManager::Instance()->OneFreeBoost);
    // Taken just before the purchase and not assumed to be the 5 set above, since levelling up and
    // claiming may have changed the balance.
    const int diamonds = gm->Diamonds();
    TapTheHand("get_booster");
    game->Step(2);
    EXPECT_EQ(gm->Diamonds(), diamonds) << "the first speed booster was free";
    EXPECT_FALSE(BoosterManager::Instance()->OneFreeBoost);
    EXPECT_TRUE(Tutorial::FinishedTutorial("get_booster"));

    // By now both booster steps carry their finished markers, and the free boost is used up, so
    // another level-up must not start the pair again.
    gm->LevelUp();
    game->Step(2);
    EXPECT_FALSE(Tutorial::Instance()->IsShown("open_boosters"))
        << "the next level-up offers nothing";
    EXPECT_FALSE(Tutorial::Instance()->IsShown("get_booster"));
}

TEST_F(MainScreenTutorialTest, ClaimingTheLevelTwoRewardPointsAtTheAbilityPanel) {
    Boot();
    GameManager::Instance()->LevelUp();
    game->Step(2);
    EXPECT_FALSE(Tutorial::Instance()->IsShown("open_powerups")) << "not before the reward is paid";
    // Claim is the trigger here, unlike the booster step, which is already waiting when its
    // level-up window opens.
    LevelUpScreen::Instance()->Claim();
    RunSeconds(1);
    TappingHand* hand = HandOf("open_powerups");
    ASSERT_NE(hand, nullptr) << "the powerup chain began as the window went";
    EXPECT_TRUE(hand->PictureShown());
}

TEST_F(MainScreenTutorialTest, AtLevelFiveTheHandComesDownOnTheDoorOfTheNextWorkshop) {
    Boot();
    HeroWorkshop* second = HeroWorkshop::At(1);
    ASSERT_EQ(second->info.unlockLevel, 5);
    EXPECT_EQ(HandOf("unlock_stage"), nullptr) << "locked below level 5";
    GameManager::Instance()->SetLevel(5);
    GameManager::Instance()->SetGold(1);
    game->Step(2);
    TappingHand* hand = HandOf("unlock_stage");
    ASSERT_NE(hand, nullptr);
    // The door has no button of its own: on a workshop not yet bought, the hero's tap area takes
    // the tap and buys it, as the Bought level shows below.
    EXPECT_EQ(hand->target.Get(), second->heroTapper->gameObject());
    Vector2 at;
    ASSERT_TRUE(hand->TargetScreenPoint(at));
    EXPECT_GT(hand->FingertipScreenPoint().y, at.y + 20) << "the hand sits above the door";
    EXPECT_NEAR(hand->FingertipScreenPoint().x, at.x, 1);
    TapTheHand("unlock_stage");
    game->Step();
    EXPECT_EQ(second->Bought->Level(), 1) << "the tap bought the workshop";
    EXPECT_TRUE(Tutorial::FinishedTutorial("unlock_stage"));
}

// A marker that is not a clean int 1 (edited, damaged or written by something else) counts as
// not shown: the step comes once more, and nothing breaks.
struct DamagedMarker {
    const char* name;
    // Plain function pointers, so the lambdas given for them cannot capture and must work through
    // static calls. Null means there is nothing to do at that point.
    void (*beforeQuit)();  // with the game running
    void (*afterQuit)();   // on the files, before the next start
};

class DamagedMarkerTest : public MainScreenTutorialTest,
                          public ::testing::WithParamInterface<DamagedMarker> {};

TEST_P(DamagedMarkerTest, CountsAsNotShown) {
    Boot();
    // The order counts. A bad value is stored through the running SaveHandler and goes to disk
    // with the quit; files are damaged only once the game is gone, so that it cannot write good
    // ones over them. The second Boot then reads the result.
    if (GetParam().beforeQuit) GetParam().beforeQuit();
    game->Quit();
    game.reset();
    if (GetParam().afterQuit) GetParam().afterQuit();
    Boot();
    EXPECT_FALSE(Tutorial::FinishedTutorial("worker_boost"));
    TappingHand* hand = HandOf("worker_boost");
    ASSERT_NE(hand, nullptr) << "the first step is shown again";
    EXPECT_TRUE(hand->PictureShown());
    // Finishing the step writes a proper marker over the bad one, so the damage costs the player
    // one repeat and not one at every start.
    TapTheHand("worker_boost", kWorkshopTaps);
    EXPECT_TRUE(Tutorial::FinishedTutorial("worker_boost")) << "and finishing it mends the marker";
}

// The number alone is not enough: text "1" and the double 1.0 both count as not shown, because the
// type must be int as well. The last case stores a valid 1 first, so only the loss of the files
// can bring its step back.
INSTANTIATE_TEST_SUITE_P(
    Tutorial, DamagedMarkerTest,
    ::testing::Values(
        DamagedMarker{"Two", [] { SaveHandler::SetInt("tutorial_worker_boost", 2, true); },
                      nullptr},
        DamagedMarker{"Negative", [] { SaveHandler::SetInt("tutorial_worker_boost", -1, true); },
                      nullptr},
        DamagedMarker{"Text", [] { SaveHandler::SetString("tutorial_worker_boost", "1", true); },
                      nullptr},
        DamagedMarker{"Fraction",
                      [] { SaveHandler::SetDouble("tutorial_worker_boost", 1.0, true); }, nullptr},
        // Finished, then both files garbled on the disk: the store starts afresh.
        DamagedMarker{"GarbledFiles", [] { SaveHandler::SetInt("tutorial_worker_boost", 1, true); },
                      [] {
                          // Both files are overwritten, for an intact backup could still supply
                          // the finished marker.
                          test::WriteFile(SaveHandler::mainSavePath(), "\x01\x7f{not a save");
                          test::WriteFile(SaveHandler::bakSavePath(), "\x02garbage");
                      }}),
    [](const ::testing::TestParamInfo<DamagedMarker>& info) {
        // The name becomes part of the test's name, where GoogleTest accepts only letters, digits
        // and underscores, each name once.
        return std::string(info.param.name);
    });

// ---- the rules, on a small screen: one overlay canvas with three buttons ----

class TutorialRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        Screen::SetSize(540, 960);
        // Globals are reset before the game is made and again after it has gone, so no state
        // passes from one test to the next in either direction.
        test::ResetGameGlobals();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) { Build(s); };
        game = std::make_unique<HeadlessGame>(o);
        game->Step(2);
    }
    void TearDown() override {
        game.reset();
        test::ResetGameGlobals();
    }

    // Makes the least a tutorial step needs: the save store for its markers, an event system to
    // deliver taps and a canvas with buttons. The tutorial itself is added last, when all of these
    // exist.
    void Build(Scene& s) {
        GameObject* services = s.CreateObject("Services");
        services->AddComponent<SaveHandler>();
        services->AddComponent<Utils>();
        s.CreateObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* ui = s.CreateObject("Screen");
        ui->AddComponent<Canvas>();
        for (int i = 0; i < 3; ++i) {
            GameObject* g = s.CreateObject("Button" + std::to_string(i), ui);
            auto* rt = g->AddComponent<RectTransform>();
            // Centres lie at x = -300, 0 and 300. With a width of 200 that leaves gaps of 100, so
            // a tap in the middle of one button cannot reach its neighbour.
            rt->Place({0.5f, 0.5f}, {-300.0f + 300.0f * static_cast<float>(i), 0}, {200, 120});
            g->AddComponent<Image>();
            buttons[i] = g->AddComponent<Button>();
            // The index is captured by value, as the loop variable is gone by the time a click
            // comes; the counter is reached through the fixture.
            buttons[i]->onClick.AddListener([this, i] { ++clicks[i]; });
        }
        ASSERT_NE(
            ContentLibrary::Get().Instantiate(s, "tutorial/tutorial", {}, Quaternion{}, nullptr),
            nullptr);
    }
    Tutorial& tutorial() { return *Tutorial::Instance(); }
    void Tap(int i) {
        Vector2 at;
        TappingHand* hand = nullptr;
        // Prefers the point the hand gives, as a player would. The button's middle serves when no
        // step waits on it, when the hand has gone or when the hand finds nothing it can tap, so a
        // test can tap with or without a hand.
        if (const Tutorial::ToTapInfo* w = tutorial().Waiting(buttons[i]); w && w->hand.Get())
            hand = w->hand->GetComponent<TappingHand>();
        if (!hand || !hand->TargetScreenPoint(at)) {
            // No hand to follow: tap the button's middle, worked out from the layout.
            UiNode n = ResolveUiNode(*buttons[i]->gameObject());
            Canvas* c = buttons[i]->gameObject()->GetComponentInParent<Canvas>();
            // The inner step goes from the button to its canvas, the outer one from the canvas to
            // the screen. An overlay canvas is drawn without a camera, hence the null.
            at = c->CanvasToScreen(nullptr).Apply(
                n.toCanvas.Apply({n.rect.x + n.rect.width / 2, n.rect.y + n.rect.height / 2}));
        }
        game->Tap(at);
    }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    Button* buttons[3] = {};
    int clicks[3] = {};
};

TEST_F(TutorialRulesTest, AMissingButtonSkipsTheStepAndTheChainGoesOn) {
    bool ranAction = false;
    // With no button to wait for, the action runs inside this very call, so the check below needs
    // no frame in between.
    tutorial().RequireTap(nullptr, 1, "lost", [&] { ranAction = true; });
    EXPECT_TRUE(ranAction) << "the step's action runs so a chain does not get stuck";
    EXPECT_FALSE(tutorial().IsShown("lost"));
    EXPECT_FALSE(Tutorial::FinishedTutorial("lost")) << "never shown, so not finished either";

    bool last = false;
    // Each link names its button through a function, which can answer null, as the second one
    // does. One tap on the first button therefore finishes "one", passes over "two" without a
    // marker and brings up "three".
    tutorial().StartChain({
        {.button = [this] { return buttons[0]; }, .name = "one"},
        {.button = [] { return static_cast<Button*>(nullptr); }, .name = "two"},
        {.button = [this] { return buttons[2]; }, .name = "three", .onDone = [&] { last = true; }},
    });
    EXPECT_TRUE(tutorial().IsShown("one"));
    Tap(0);
    EXPECT_FALSE(tutorial().IsShown("two"));
    EXPECT_TRUE(tutorial().IsShown("three")) << "past the missing button";
    Tap(2);
    EXPECT_TRUE(last);
    EXPECT_TRUE(Tutorial::FinishedTutorial("one"));
    EXPECT_FALSE(Tutorial::FinishedTutorial("two"));
    EXPECT_TRUE(Tutorial::FinishedTutorial("three"));
}

TEST_F(TutorialRulesTest, AButtonDestroyedWhileShownDropsTheStepUnfinished) {
    bool ranAction = false;
    // Two taps are asked for and none is made, so the step can end only through the loss of its
    // button.
    tutorial().RequireTap(buttons[1], 2, "doomed", [&] { ranAction = true; });
    GameObject* hand = tutorial().HandOf("doomed");
    ASSERT_NE(hand, nullptr);
    // A Ref reads as null once its object is destroyed, while the raw pointer would be left
    // dangling and could not be tested.
    Ref<GameObject> handRef(hand);
    game->scene().Destroy(buttons[1]->gameObject());
    game->Step(2);
    EXPECT_FALSE(tutorial().IsShown("doomed"));
    EXPECT_EQ(handRef.Get(), nullptr) << "its hand went with it";
    EXPECT_FALSE(ranAction) << "whoever asked may be gone too";
    EXPECT_FALSE(Tutorial::FinishedTutorial("doomed"));
    // No marker was written for the name, so it is accepted again, here on another button.
    tutorial().RequireTap(buttons[0], 1, "doomed");
    EXPECT_TRUE(tutorial().IsShown("doomed")) << "its feature may ask again";
}

TEST_F(TutorialRulesTest, ANewerStepOnTheSameButtonTakesItsTapsAlone) {
    int firstDone = 0, secondDone = 0;
    tutorial().RequireTap(buttons[0], 1, "older", [&] { ++firstDone; });
    Ref<GameObject> olderHand(tutorial().HandOf("older"));
    // Takes the button over: the older step is dropped, and its action never runs. Asking for two
    // taps lets a double count show, since one tap must bring the number left from 2 to 1, not to
    // 0.
    tutorial().RequireTap(buttons[0], 2, "newer", [&] { ++secondDone; });
    game->Step();
    EXPECT_EQ(olderHand.Get(), nullptr) << "no stale hand is left on the button";
    EXPECT_FALSE(tutorial().IsShown("older"));
    Tap(0);
    EXPECT_EQ(tutorial().Waiting(buttons[0])->left, 1)
        << "one tap counted once, for the newer step";
    Tap(0);
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(clicks[0], 2) << "the button did its own work each time";
}

TEST_F(TutorialRulesTest, TapsCountAndTheHandShowsOnlyWhileTheStepAllows) {
    bool allow = false;
    // The condition captures the flag by reference, so changing it later is enough to open the
    // step. The hand object is made at once even though the condition is false; only its picture
    // is held back.
    tutorial().RequireTap(buttons[1], 1, "picky", {}, "Tap me", [&] { return allow; });
    TappingHand* hand = tutorial().HandOf("picky")->GetComponent<TappingHand>();
    game->Step();
    EXPECT_FALSE(hand->PictureShown());
    // The condition is judged at the tap too: this one reaches the button but takes nothing off
    // the count, so the single tap asked for is still owed.
    Tap(1);
    EXPECT_TRUE(tutorial().IsShown("picky")) << "a tap that does not count leaves the step";
    allow = true;
    // The picture follows the condition frame by frame, so a step is needed before the change can
    // be seen.
    game->Step();
    EXPECT_TRUE(hand->PictureShown());
    EXPECT_TRUE(hand->descriptionWrapper->activeSelf()) << "the hint shows with the hand";
    Tap(1);
    EXPECT_FALSE(tutorial().IsShown("picky"));
    EXPECT_TRUE(Tutorial::FinishedTutorial("picky"));
}

TEST_F(TutorialRulesTest, AHandDisplacedPastTheScreenEdgeComesFromTheOtherSide) {
    // 3 units of 100 reference pixels to the left: off the screen for the left button, not
    // for the right one.
    tutorial().RequireTap(buttons[0], {-3, 0, 0}, 1, "edge");
    tutorial().RequireTap(buttons[2], {-3, 0, 0}, 1, "room");
    game->Step();
    struct Case {
        const char* step;
        bool fromTheRight;
    } cases[] = {{"edge", true}, {"room", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TappingHand* hand = tutorial().HandOf(c.step)->GetComponent<TappingHand>();
        Vector2 at;
        ASSERT_TRUE(hand->TargetScreenPoint(at));
        const float dx = hand->FingertipScreenPoint().x - at.x;
        // The 300 reference pixels measure 150 on this screen, which is half scale. Turning to the
        // other side changes only the sign: dx is +150 for "edge" and -150 for "room".
        EXPECT_NEAR(std::fabs(dx), 150, 1) << "the same distance either way";
        EXPECT_EQ(dx > 0, c.fromTheRight);
        EXPECT_NEAR(hand->FingertipScreenPoint().y, at.y, 1);
    }
}

TEST_F(TutorialRulesTest, AHandOverAButtonCoveredByAWindowIsHidden) {
    tutorial().RequireTap(buttons[2], 1, "covered");
    TappingHand* hand = tutorial().HandOf("covered")->GetComponent<TappingHand>();
    game->Step();
    ASSERT_TRUE(hand->PictureShown());
    GameObject* window = game->scene().CreateObject("Window");
    auto* canvas = window->AddComponent<Canvas>();
    // The higher order puts the window in front of the buttons, and the stretched image below
    // gives it a surface that catches taps over the whole screen.
    canvas->SetSortingOrder(50);
    GameObject* veil = game->scene().CreateObject("Veil", window);
    veil->AddComponent<RectTransform>()->Stretch();
    veil->AddComponent<Image>();
    game->Step(2);
    EXPECT_FALSE(hand->PictureShown()) << "a tap there would land on the window";
    // Only hidden, not destroyed: the step has waited behind it all along, and its hand returns
    // without a new request.
    window->SetActive(false);
    game->Step(2);
    EXPECT_TRUE(hand->PictureShown());
}

}  // namespace
}  // namespace km
