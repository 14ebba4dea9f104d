// The map and its locations: the pause counter, closing a location, the start-up sharing-out
// of experience and gold, the saved index and the end of the road; and the road from a won
// location to the next one, tapped on the map, and back after a restart.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MapWorld.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "battle/FrozenEffect.h"
#include "battle/HeroArmy.h"
#include "core/SaveHandler.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Textures.h"
#include "presentation/AnimateUI.h"
#include "presentation/DummyBackUI.h"
#include "presentation/DummyGameExitUI.h"
#include "presentation/ExitGameDialog.h"
#include "presentation/UIStack.h"
#include "workshop/HeroWorkshop.h"
#include "world/MapScroller.h"
#include "world/TopBarLink.h"

namespace km {
namespace {

using test::MapWorld;

TEST_F(MapWorld, StartOpensTheSavedLocationAndSkipsAMissingOne) {
    Boot();
    Step();
    ASSERT_NE(location(), nullptr);
    EXPECT_TRUE(location()->enemyArmy->units.empty()) << "a first visit starts on an empty field";
    ASSERT_NE(map(), nullptr);
    ASSERT_EQ(map()->locations.size(), 3u)
        << "a, b and the end marker; the missing one is left off";
    EXPECT_EQ(map()->locations[1]->locationTemplate, "test/loc_b");
    ASSERT_NE(location(), nullptr);
    EXPECT_EQ(location()->ID(), 0);
    EXPECT_EQ(location()->baseLocation.Get(), map()->locations[0].Get());
    EXPECT_FALSE(map()->IsInMap());
    EXPECT_EQ(HeroWorkshop::Count(), 2);
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_0_wasOpen", 0), 1);
}

TEST_F(MapWorld, PauseReasonsNestFromSeveralCallers) {
    Boot();
    Step();
    SpawnedLocation* loc = location();
    ASSERT_NE(loc, nullptr);
    map()->ReturnToMap();  // the map
    loc->SoftClose();      // a rewarded video
    loc->SoftClose();      // the wave-win screen
    EXPECT_EQ(loc->PauseReasons, 3);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);
    EXPECT_EQ(map()->softClosed.Get(), loc);
    EXPECT_TRUE(map()->IsInMap());

    loc->SoftOpen();  // the video ends
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f);
    map()->ReturnToGame();  // the player leaves the map: the same scene resumes
    EXPECT_EQ(location(), loc)
        << "going back resumes the paused scene instead of opening a new one";
    EXPECT_FALSE(map()->IsInMap());
    EXPECT_EQ(loc->PauseReasons, 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.01f) << "the wave-win screen still holds the battle";
    EXPECT_EQ(map()->softClosed.Get(), loc);

    loc->SoftOpen();
    EXPECT_EQ(loc->PauseReasons, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(map()->softClosed.Get(), nullptr);
}

TEST_F(MapWorld, ClosedLocationWithMembersAndEffectsLeavesNothingBehind) {
    Boot();
    RunSeconds(3);
    SpawnedLocation* loc = location();
    ASSERT_NE(loc, nullptr);
    EnemyArmy* enemies = loc->enemyArmy.Get();
    ASSERT_FALSE(enemies->units.empty()) << "the wave's enemy is on the field";
    for (auto& ref : enemies->units)
        if (Entity* e = ref.Get()) e->AddEffectImmediate(std::make_shared<FrozenEffect>(30.0f));
    ASSERT_GT(HeroWorkshop::Count(), 0);

    loc->Close();
    Step(2);
    std::vector<Entity*> entities;
    game->scene().FindComponents(entities);
    EXPECT_TRUE(entities.empty()) << entities.size() << " entities outlived their location";
    std::vector<SpawnedLocation*> scenes;
    game->scene().FindComponents(scenes);
    EXPECT_TRUE(scenes.empty());
    std::vector<HeroArmy*> armies;
    game->scene().FindComponents(armies);
    EXPECT_TRUE(armies.empty());
    EXPECT_EQ(HeroWorkshop::Count(), 0);
    EXPECT_EQ(Location::NowOpen(), nullptr);
    EXPECT_TRUE(map()->IsInMap()) << "closing shows the map";
}

// Two hand-made locations: three workshops and ten waves, then four workshops and four waves.
TEST(CountExp, SharesTheRoadsExperienceAndGoldAsWorkedOutByHand) {
    GameManager::GoldOnLevel.fill(0);
    Scene scene;
    Location* a = scene.CreateObject("A")->AddComponent<Location>();
    Location* b = scene.CreateObject("B")->AddComponent<Location>();
    a->workshops.resize(3);
    a->waveShares.resize(10);
    b->workshops.resize(4);
    b->waveShares.resize(4);
    MapManager::ShareOut({a, b});

    const int unlocks[] = {0, 5, 10, 15, 20, 25, 30};
    for (int i = 0; i < 7; ++i) {
        const auto& w =
            i < 3 ? a->workshops[static_cast<size_t>(i)] : b->workshops[static_cast<size_t>(i - 3)];
        EXPECT_EQ(w.id, i);
        EXPECT_EQ(w.unlockLevel, unlocks[i]);
    }
    auto G = [](int u, int p) { return HeroWorkshop::GoldOnLevel(u, p); };
    // Level 12 earns from the workshops unlocked at 5 and 10 (0 + 10 < 12); level 40 from the
    // one at 30 alone; level 41 from none.
    EXPECT_NEAR(GameManager::GoldOnLevel[12], G(5, 12) + G(10, 12), 1e-6);
    EXPECT_NEAR(GameManager::GoldOnLevel[40], G(30, 40), 1e-6);
    EXPECT_EQ(GameManager::GoldOnLevel[41], 0);

    // Location a: 5000 x 3 / 10 = 1500 a wave, 15000 in all.
    float sum = 0;
    for (auto& s : a->waveShares) {
        EXPECT_FLOAT_EQ(s.xp, 1500);
        sum += s.xp;
    }
    EXPECT_FLOAT_EQ(sum, 15000);
    // Wave 1 spans experience 0..1500: all of level 0 and half of level 1, where only the
    // workshop unlocked at 0 earns.
    EXPECT_NEAR(a->waveShares[0].gold, G(0, 0) + 0.5 * G(0, 1), 1e-6);
    // Wave 2 spans 1500..3000: half of level 1 and all of level 2.
    EXPECT_NEAR(a->waveShares[1].gold, 0.5 * G(0, 1) + G(0, 2), 1e-6);
    // Wave 4 spans 4500..6000: half of level 4, all of 5; the workshop at 5 joins at 5.
    EXPECT_NEAR(a->waveShares[3].gold, 0.5 * G(0, 4) + G(0, 5) + G(5, 5), 1e-6);

    // Location b carries on from 15000: 5000 x 4 / 4 = 5000 a wave, its first over levels 15
    // to 19, earned only by its own workshop at 15 (a's workshops are not counted here).
    EXPECT_FLOAT_EQ(b->waveShares[0].xp, 5000);
    double first = 0;
    for (int k = 15; k <= 19; ++k) first += G(15, k);
    EXPECT_NEAR(b->waveShares[0].gold, first, 1e-6 * first);
    double last = 0;
    for (int k = 30; k <= 34; ++k) last += G(15, k) + G(20, k) + G(25, k) + G(30, k);
    EXPECT_NEAR(b->waveShares[3].gold, last, 1e-6 * last);
    GameManager::GoldOnLevel.fill(0);
}

TEST_F(MapWorld, CountExpGivesTheOpenedScenesItsFigures) {
    Boot();
    Step();
    SpawnedLocation* loc = location();
    ASSERT_NE(loc, nullptr);
    HeroArmy* heroes = loc->heroArmy.Get();
    ASSERT_EQ(heroes->workshopInfo.size(), 2u);
    EXPECT_EQ(heroes->workshopInfo[1].id, 1);
    EXPECT_EQ(heroes->workshopInfo[1].unlockLevel, 5);
    const auto& b = map()->locations[1]->workshops;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].id, 2);
    EXPECT_EQ(b[2].unlockLevel, 20);
    // Two workshops and one wave: the wave carries 10000 experience, its grunt all of it.
    ASSERT_EQ(loc->enemyArmy->waves.size(), 1u);
    EXPECT_FLOAT_EQ(loc->enemyArmy->waves[0].experience, 10000);
    EXPECT_FLOAT_EQ(loc->enemyArmy->waves[0].mobs[0].xp, 10000);
    EXPECT_GT(loc->enemyArmy->waves[0].goldReward, 0);
}

TEST_F(MapWorld, NextLocationSavesTheIndexAndTheEndMarkerStopsTheRoad) {
    Boot();
    Step();
    struct Case {
        int level;
        int locationLevel;
    };
    for (Case c : {Case{17, 20}, Case{20, 25}}) {
        GameManager::Instance()->SetLevel(c.level);
        int before = MapManager::LocationIndex();
        map()->NextLocation();
        EXPECT_EQ(MapManager::LocationIndex(), before + 1);
        EXPECT_EQ(SaveHandler::GetSavedInt("Location", -1), before + 1);
        EXPECT_EQ(SaveHandler::GetSavedInt("LocationLevel", -1), c.locationLevel)
            << "level " << c.level;
    }
    ASSERT_EQ(MapManager::LocationIndex(), 2) << "the end marker";
    EXPECT_FALSE(map()->CanPlay());
    location()->Close();
    Step();
    map()->ReturnToGame();
    Step();
    EXPECT_EQ(Location::NowOpen(), nullptr) << "nothing is played at the end marker";
    EXPECT_TRUE(map()->finnishedOverlay->activeSelf());
    EXPECT_FALSE(map()->scroller->enabled());

    Restart();
    Step();
    EXPECT_EQ(MapManager::LocationIndex(), 2);
    EXPECT_EQ(SpawnedLocation::Current(), nullptr);
    EXPECT_TRUE(map()->IsInMap());
    EXPECT_TRUE(map()->finnishedOverlay->activeSelf());
}

TEST_F(MapWorld, TappingAMarkerOtherThanTheCurrentOneDoesNothing) {
    Boot();
    Step();
    SpawnedLocation* loc = location();
    map()->ReturnToMap();
    Step();
    TapMarker(map()->locations[1].Get());
    EXPECT_TRUE(map()->IsInMap());
    EXPECT_EQ(location(), loc);
    TapMarker(map()->locations[0].Get());
    EXPECT_FALSE(map()->IsInMap()) << "the current marker leads back into the battle";
    EXPECT_EQ(location(), loc);
    EXPECT_EQ(loc->PauseReasons, 0);
}

// Wins location a, walks the map to b, and finds b again after a restart.
TEST_F(MapWorld, WinningTheLastWaveLeadsToTheNextLocationAndStaysThere) {
    Boot();
    RunSeconds(3);
    ASSERT_NE(location(), nullptr);
    KillEnemies();
    // The victory (3 s), the close of the location and the offer of the map (3 s more).
    RunSeconds(8);
    EXPECT_EQ(MapManager::LocationIndex(), 1);
    EXPECT_EQ(SpawnedLocation::Current(), nullptr) << "location a is closed";
    EXPECT_TRUE(map()->IsInMap());
    ASSERT_NE(map()->dummyBack.Get(), nullptr);
    EXPECT_TRUE(map()->dummyBack->isOpen) << "the map stands in the back stack";
    Step();
    EXPECT_EQ(map()->pointer->transform().position(), map()->locations[1]->transform().position());
    const int aWave = SaveHandler::GetSavedInt("loc_0_wave", -1);
    const int aOpen = SaveHandler::GetSavedInt("loc_0_wasOpen", -1);
    EXPECT_EQ(aWave, 1) << "a's counter points at its second wave, to start over on a later visit";

    TapMarker(map()->locations[1].Get());
    Step();
    ASSERT_NE(location(), nullptr);
    EXPECT_EQ(location()->ID(), 1);
    EXPECT_FALSE(map()->IsInMap());
    EXPECT_FALSE(map()->dummyBack->isOpen);
    EXPECT_EQ(HeroWorkshop::Count(), 3);
    EXPECT_EQ(location()->heroArmy->workshopInfo[0].id, 2);
    RunSeconds(2);

    Restart();
    Step();
    ASSERT_NE(location(), nullptr);
    EXPECT_FALSE(location()->enemyArmy->units.empty())
        << "a location open before starts fast-forwarded, its enemy already out";
    EXPECT_EQ(location()->ID(), 1);
    EXPECT_EQ(HeroWorkshop::Count(), 3);
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_0_wave", -1), aWave);
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_0_wasOpen", -1), aOpen);
    EXPECT_EQ(SaveHandler::GetSavedInt("loc_1_wasOpen", -1), 1);
}

// The land is drawn twice, greyed and in colour through the reveal; around it is the map
// camera's own background. The camera sees past the art's sides on wide screens, so the art
// must leave the sea to the background or its rectangle shows. Walking in from either side
// of a row, the first thing other than the background is the island, never a sea painted
// by the art.
TEST_F(MapWorld, TheArtsRectangleNeverShowsAroundTheLand) {
    Application::SetDataFolder(KETTLEMARK_DATA_DIR);
    Textures::Reset();
    const Color background{1, 0, 1, 1};
    for (auto [w, h] : {std::pair{540, 960}, std::pair{540, 1170}, std::pair{720, 960}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Screen::SetSize(w, h);
        Boot();
        Step();
        map()->ReturnToMap();
        Step();
        ASSERT_TRUE(map()->IsInMap());
        map()->mapCamera->SetBackgroundColor(background);
        OffscreenRenderer frame(w, h, 1);
        ASSERT_TRUE(frame.ok());
        frame.Render(game->scene());
        auto isBackground = [&](int x, int y) {
            Color c = frame.PixelAt(x, y);
            return std::fabs(c.r - 1) < 0.03f && c.g < 0.03f && std::fabs(c.b - 1) < 0.03f;
        };
        // Blue over green and red, bright enough not to be the outline's blend with the
        // background: water, greyed or not.
        auto isSea = [](Color c) { return c.b > c.g + 0.05f && c.b > c.r + 0.05f && c.g > 0.3f; };
        // Rows clear of the top bar, the tax window and the map button.
        for (int y = h / 5; y < h * 13 / 20; y += 20) {
            int left = 0, right = w - 1;
            while (left < w && isBackground(left, y)) ++left;
            while (right >= 0 && isBackground(right, y)) --right;
            ASSERT_LT(left, right) << "row " << y << " shows no land";
            // Where the island runs off the screen there is no sea to see.
            for (int x : {left, right}) {
                if (x == 0 || x == w - 1) continue;
                Color c = frame.PixelAt(x, y);
                EXPECT_FALSE(isSea(c)) << "at (" << x << ", " << y << ") the art paints sea ("
                                       << c.r << ", " << c.g << ", " << c.b << ")";
            }
        }
        map()->ReturnToGame();
    }
    Textures::Reset();
}

// ---------------- leaving the map ----------------

// The ways onto the map and back: a won location (its map offered 3 s after the scene
// closed; a back press meanwhile waits) or the map button, then the current marker, the back
// key, a window opened over the map by the pop-up queue, or a restart. Whatever the way, the
// map ends hidden, its panel closed and off the back stack, and the battle running; a later
// back press reopens nothing and asks to quit.
class MapRoadTest : public MapWorld {
public:
    using MapWorld::KillEnemies;
    using MapWorld::map;
    using MapWorld::Restart;
    using MapWorld::RunSeconds;
    using MapWorld::Step;

    void Conquer() {
        RunSeconds(3);
        KillEnemies();
        RunSeconds(8);  // the victory, the close of the scene and the offer of the map
        ASSERT_TRUE(map()->IsInMap());
        ASSERT_TRUE(map()->dummyBack->isOpen);
    }
    void MapButton() {
        TopBarLink::OpenMap();
        Step();
        ASSERT_TRUE(map()->IsInMap());
    }
    void Back() {
        game->PressBack();
        Step();
    }
    void TapCurrent() {
        TapMarker(map()->CurrentLocation());
        Step();
    }
    // The back key's last stop, as the main screen has it: on an empty stack it asks to quit.
    void AddExitDialog() {
        GameObject* g = game->scene().CreateObject("ExitDialog");
        exitDialog = Ref<ExitGameDialog>(g->AddComponent<ExitGameDialog>());
        auto* asker = game->scene().CreateObject("ExitOnBack")->AddComponent<DummyGameExitUI>();
        asker->startOpen = true;
        asker->exitGame = Ref<AnimateUI>(exitDialog.Get());
        Step();
    }
    // A window the pop-up queue opens over the map, in the stack above the map's panel.
    AnimateUI* WindowOverMap() {
        GameObject* g = game->scene().CreateObject("Window");
        auto* w = g->AddComponent<AnimateUI>();
        Step();
        w->OpenAsQueueEvent(GameManager::Instance()->mainPopupQueue);
        Step();
        EXPECT_TRUE(w->isOpen);
        return w;
    }

    Ref<ExitGameDialog> exitDialog;
};

struct RoadCase {
    const char* name;
    void (*walk)(MapRoadTest&);
    int location;  // where the battle goes on
};
void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class MapRoad : public MapRoadTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(MapRoad, LeavesTheMapClosedWithItsPanel) {
    Boot();
    Step();
    AddExitDialog();
    GetParam().walk(*this);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(map()->IsInMap());
    DummyBackUI* back = map()->dummyBack.Get();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isOpen) << "the map's panel outlived the map";
    EXPECT_FALSE(UIStack::Default().Holds(back));
    ASSERT_NE(location(), nullptr);
    EXPECT_EQ(location()->ID(), GetParam().location);
    EXPECT_EQ(location()->PauseReasons, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);

    Ref<SpawnedLocation> playing(location());
    RunSeconds(1);
    Back();
    RunSeconds(1);
    EXPECT_EQ(location(), playing.Get()) << "a back press in the battle reopened the location";
    EXPECT_FALSE(map()->IsInMap());
    ASSERT_NE(exitDialog.Get(), nullptr);
    EXPECT_TRUE(exitDialog->isOpen)
        << "a frame left on the back stack keeps it from asking to quit";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MapRoad,
    ::testing::Values(
        RoadCase{"ConquestThenMarker", [](MapRoadTest& t) { t.Conquer(), t.TapCurrent(); }, 1},
        RoadCase{"ConquestThenBack", [](MapRoadTest& t) { t.Conquer(), t.Back(); }, 1},
        RoadCase{"MarkerBeforeTheOffer",
                 [](MapRoadTest& t) {
                     t.RunSeconds(3);
                     t.KillEnemies();
                     t.RunSeconds(4);  // the victory and the close: the map shows, not offered
                     ASSERT_TRUE(t.map()->IsInMap());
                     t.TapCurrent();
                     t.RunSeconds(4);  // past the offer
                 },
                 1},
        RoadCase{"BackBeforeTheOffer",
                 [](MapRoadTest& t) {
                     t.RunSeconds(3);
                     t.KillEnemies();
                     t.RunSeconds(4);
                     ASSERT_TRUE(t.map()->IsInMap());
                     t.Back();
                     t.RunSeconds(1);
                     EXPECT_FALSE(t.exitDialog->isOpen) << "the press waits for the offer";
                     EXPECT_TRUE(t.map()->IsInMap());
                     t.RunSeconds(3);  // past the offer
                     ASSERT_TRUE(t.map()->dummyBack->isOpen);
                     t.Back();
                 },
                 1},
        RoadCase{"ConquestWindowThenBackTwice",
                 [](MapRoadTest& t) {
                     t.Conquer();
                     AnimateUI* w = t.WindowOverMap();
                     t.Back();
                     EXPECT_FALSE(w->isOpen) << "the first press is the window's";
                     EXPECT_TRUE(t.map()->IsInMap()) << "and only the window's";
                     t.Back();
                 },
                 1},
        RoadCase{"MapButtonThenMarker", [](MapRoadTest& t) { t.MapButton(), t.TapCurrent(); }, 0},
        RoadCase{"MapButtonThenBack", [](MapRoadTest& t) { t.MapButton(), t.Back(); }, 0},
        RoadCase{"MapButtonWindowThenMarker",
                 [](MapRoadTest& t) {
                     t.MapButton();
                     AnimateUI* w = t.WindowOverMap();
                     t.TapCurrent();
                     EXPECT_TRUE(w->isOpen) << "the window stays over the battle";
                     t.Back();
                     EXPECT_FALSE(w->isOpen);
                 },
                 0},
        RoadCase{"MapButtonWindowThenBackTwice",
                 [](MapRoadTest& t) {
                     t.MapButton();
                     AnimateUI* w = t.WindowOverMap();
                     t.Back();
                     EXPECT_FALSE(w->isOpen);
                     EXPECT_TRUE(t.map()->IsInMap());
                     t.Back();
                 },
                 0},
        RoadCase{"RestartOnTheMap",
                 [](MapRoadTest& t) {
                     t.MapButton();
                     t.Restart();
                     t.Step();
                     t.AddExitDialog();
                 },
                 0}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km
