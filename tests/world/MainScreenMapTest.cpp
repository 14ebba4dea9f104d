// The main screen as content builds it: the map opens the saved location, the map button
// (tapped through the input layer) shows the map with the battle paused, Escape comes back,
// and Escape on an empty back stack asks to quit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "abilities/BoosterWindow.h"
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
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "presentation/ExitGameDialog.h"
#include "presentation/UIStack.h"
#include "services/GDPRManager.h"
#include "services/OptionsWindow.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/PremiumUpgrades.h"
#include "world/DragonDiamondWindow.h"
#include "world/DragonRewardWindow.h"
#include "world/LevelUpScreen.h"
#include "world/MapManager.h"
#include "world/SpawnedLocation.h"
#include "world/TopBarLink.h"

namespace km {
namespace {

// Boots the real main scene in a headless game and checks it through taps, back presses and
// stepped frames. The fixture loads the content library once for the suite, then gives each test a
// new game over its own data folder. Its tap helper turns a UI rectangle into a screen point, so
// whatever lies on top there receives the tap. The parameterised suite reuses the fixture to open
// one dimming window per run, while the button layout test stands outside it and repeats the setup
// for three screen shapes. Time scale, screen size and game globals are process-wide, so they are
// put back between games.
class MainScreenMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto library = std::make_shared<ContentLibrary>();
        library->LoadFolder(root, errors);
        // Non-fatal, so every loading error is reported, not just the first, and the library is
        // still installed.
        for (auto& e : errors) ADD_FAILURE() << e;
        ContentLibrary::Set(library);
    }
    void SetUp() override {
        test::ResetGameGlobals();
        Screen::SetSize(540, 960);
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        // An ASSERT in this lambda leaves only the lambda, so a failed boot is recorded while
        // SetUp carries on.
        o.boot = [](Scene& s) {
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            // A player who answered the privacy question long ago: nothing holds the battle.
            GDPRManager::SetInitialSet(true);
        };
        game = std::make_unique<HeadlessGame>(o);
        // Test bodies start after these frames and expect the saved location to be open already.
        game->Step(2);
    }
    void TearDown() override {
        // The game goes first, so its objects are destroyed before the globals are reset. The time
        // scale is restored because a test may end with the battle paused at 0.01.
        game.reset();
        Time::SetTimeScale(1);
        test::ResetGameGlobals();
    }
    void TapUi(RectTransform* target) {
        ASSERT_NE(target, nullptr);
        game->Tap(CentreOf(target));
    }
    static Vector2 CentreOf(RectTransform* target) {
        Rect r = target->rect();
        // The right-hand matrix applies first: local to canvas, then canvas to screen. The centre
        // is taken from the rectangle's own origin, so any pivot works: x -50 with width 100 gives
        // 0, and x 0 with width 100 gives 50.
        return (target->canvas()->CanvasToScreen(nullptr) * target->toCanvas())
            .Apply({r.x + r.width / 2, r.y + r.height / 2});
    }

    // Declared before the game, so it is destroyed after it and the data folder outlives its user.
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
    // The pause is expected straight after the tap; the button's hiding below is checked only
    // after another frame.
    EXPECT_EQ(loc->PauseReasons, 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);
    game->Step();
    EXPECT_FALSE(link->mapButton->gameObject()->activeInHierarchy())
        << "on the map the map button would do nothing";

    game->PressBack();
    game->Step();
    EXPECT_FALSE(map->IsInMap());
    // Comparing pointers tells a resumed battle from a newly opened scene with the same ID.
    EXPECT_EQ(SpawnedLocation::Current(), loc) << "the same battle resumes";
    EXPECT_EQ(loc->PauseReasons, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // The stack must be empty here, or the next back press would go to whatever is left on it
    // instead of the quit dialog.
    EXPECT_EQ(UIStack::Default().Count(), 0u);
    EXPECT_TRUE(link->mapButton->gameObject()->activeInHierarchy());

    game->PressBack();
    game->Step(30);
    ExitGameDialog* dialog = game->scene().FindComponent<ExitGameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isOpen) << "Escape on an empty stack asks to quit";
}

// The battle screen's own buttons (the tax window's, the booster shop's and the premium
// upgrades' on the left, the map and options on the right) each keep a place of their own at
// every screen shape, for a player far enough on that all of them show.
TEST(MainScreenButtons, NoButtonCoversAnotherAtEveryShape) {
    test::InstallSourceContent();
    for (auto [w, h] : {std::pair{540, 960}, std::pair{540, 1170}, std::pair{720, 960}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        test::ResetGameGlobals();
        Screen::SetSize(w, h);
        test::TempDir dir;
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [](Scene& s) {
            ASSERT_TRUE(BootScene(s, "scenes/main"));
            GDPRManager::SetInitialSet(true);
        };
        auto game = std::make_unique<HeadlessGame>(o);
        // Set before the thirty frames, so buttons that depend on the level can appear before the
        // boxes are gathered.
        GameManager::Instance()->SetLevel(9);
        game->Step(30);

        struct Placed {
            std::string name;
            Rect box;
        };
        std::vector<Placed> buttons;
        std::vector<Button*> all;
        game->scene().FindComponents(all);
        for (Button* b : all) {
            GameObject* g = b->gameObject();
            auto* r = g->GetComponent<RectTransform>();
            if (!g->activeInHierarchy() || !r || !r->canvas() || !r->canvas()->IsScreenOverlay())
                continue;
            // Invisible buttons cannot cover anything to the eye, and objects named "lock" are
            // left out of the comparison.
            if (CanvasGroup::AlphaAt(*g) <= 0 || g->name() == "lock") continue;
            const Rect rect = r->rect();
            const Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
            const Vector2 a = map.Apply({rect.x, rect.y});
            const Vector2 c = map.Apply({rect.x + rect.width, rect.y + rect.height});
            // Taking the minimum and the absolute difference keeps the size positive even if the
            // mapping flips an axis.
            const Rect box{std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x),
                           std::fabs(c.y - a.y)};
            // The band under the top bar, where the battle screen's own buttons are.
            if (box.y + box.height < h * 0.55f) continue;
            // At height 960 the limit is 528: a box spanning y 400 to 520 has been dropped, one
            // spanning 500 to 600 is kept.
            buttons.push_back({g->name(), box});
        }
        // Without this floor an empty list would pass the pair loop unchecked.
        ASSERT_GE(buttons.size(), 5u);
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                const Rect& p = buttons[i].box;
                const Rect& q = buttons[j].box;
                // Both axes must overlap by more than one unit, so touching edges and rounding
                // pass. If p spans x 10 to 60, a q starting at 59 is clear (60 < 60 fails), but
                // one starting at 58 overlaps in x.
                const bool overlap = p.x + 1 < q.x + q.width && q.x + 1 < p.x + p.width &&
                                     p.y + 1 < q.y + q.height && q.y + 1 < p.y + p.height;
                EXPECT_FALSE(overlap) << buttons[i].name << " covers " << buttons[j].name;
            }
        game.reset();
        Time::SetTimeScale(1);
    }
    test::ResetGameGlobals();
    Screen::SetSize(540, 960);
}

// A window that dims the screen takes every tap outside it, the top bar's buttons included:
// with it open, a tap on the map button or the options button lands on the window's veil.
struct DimmingWindow {
    const char* name;
    // A function rather than a pointer to the window, because the parameters are made before any
    // scene exists.
    AnimateUI* (*find)(Scene&);
};
// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const DimmingWindow& w, std::ostream* os) {
    *os << w.name;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DimmedTopBar : public MainScreenMapTest,
                     public ::testing::WithParamInterface<DimmingWindow> {};

TEST_P(DimmedTopBar, TheTopBarsButtonsAreUnderTheVeil) {
    AnimateUI* window = GetParam().find(game->scene());
    ASSERT_NE(window, nullptr);
    window->OpenInStack();
    game->Step(40);  // fully open
    ASSERT_TRUE(window->isOpen);

    TopBarLink* link = game->scene().FindComponent<TopBarLink>();
    OptionsButton* options = game->scene().FindComponent<OptionsButton>();
    ASSERT_TRUE(link && link->mapButton.Get() && options);
    for (RectTransform* button :
         {link->mapButton->GetComponent<RectTransform>(), options->GetComponent<RectTransform>()}) {
        ASSERT_NE(button, nullptr);
        Graphic* hit = EventSystem::Raycast(game->scene(), CentreOf(button));
        ASSERT_NE(hit, nullptr);
        bool onWindow = false;
        // The hit may be a child graphic of the window, so the walk climbs the parents until it
        // meets the window or runs out.
        for (GameObject* g = hit->gameObject(); g && !onWindow; g = g->parent())
            onWindow = g == window->gameObject();
        EXPECT_TRUE(onWindow) << button->gameObject()->name()
                              << " is reached over the open window; the tap lands on "
                              << hit->gameObject()->name();
    }
    // The raycast only asks what is on top; this sends a real tap through input, which must
    // neither open the map nor close the window.
    TapUi(link->mapButton->GetComponent<RectTransform>());
    game->Step();
    EXPECT_FALSE(MapManager::Instance()->IsInMap()) << "the map opened under the window";
    EXPECT_TRUE(window->isOpen);
}

// Gives every window type the same signature, so its address fits the find field; T must derive
// from AnimateUI.
template <class T>
AnimateUI* FindWindow(Scene& scene) {
    return scene.FindComponent<T>();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DimmedTopBar,
    ::testing::Values(DimmingWindow{"PremiumUpgrades", FindWindow<PremiumUpgrades>},
                      DimmingWindow{"Boosters", FindWindow<BoosterWindow>},
                      DimmingWindow{"FreeBoost", FindWindow<FreeBoostWindow>},
                      DimmingWindow{"RewardDragon", FindWindow<DragonRewardWindow>},
                      DimmingWindow{"DiamondDragon", FindWindow<DiamondDragonWindow>},
                      DimmingWindow{"LevelUp", FindWindow<LevelUpScreen>}),
    [](const ::testing::TestParamInfo<DimmingWindow>& info) {
        // Becomes the test name's suffix, so each name must be unique and hold only letters and
        // digits.
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace km
