// The boosters' screen pieces as the game builds them from content: the shop, its buttons and
// read-outs, the icons of running boosters, the free offer and its window, and both windows
// at the three screen shapes the game is laid out for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "abilities/BoosterWindow.h"
#include "abilities/PowerupManager.h"
#include "abilities/Powerups.h"
#include "battle/PremiumStats.h"
#include "core/GameManager.h"
#include "core/SaveHandler.h"
#include "core/Timer.h"
#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/Reachability.h"
#include "presentation/GraphicsSwitch.h"
#include "services/InternetConnectionChecker.h"
#include "services/StandInAdManager.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"
#include "workshop/PremiumUpgrades.h"

namespace km {
namespace {

// Builds the whole abilities object from content inside a headless game, works it through its
// button callbacks, and reads labels, switch states and open flags back by path. The fixture's
// boot step creates the services and the GameManager first and the content object last; the lookup
// helpers then search below that object. A press or a changed balance shows on screen only once a
// frame has run, hence the Step after it. The layout test stands apart from the fixture: it makes
// a game of its own for each window and screen shape and measures the rectangles there.
constexpr double kFrame = 0.05;

// The function-local static loads the content once per process, and later callers get the same
// library. Load errors are therefore reported in whichever test asks first.
std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(root, errors);
        // ADD_FAILURE records the error and goes on, so the library is still returned; a fatal
        // assertion could not be used in a function that returns a value.
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

class BoosterScreenTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the globals and the temporary folder must stay
    // declared above the game that runs on them.
    test::FreshGameGlobals globals;
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    // These three are borrowed from the scene and are dangling once the game is reset.
    GameManager* gm = nullptr;
    BoosterManager* boosters = nullptr;
    GameObject* root = nullptr;

    BoosterScreenTest() {
        // The data folder and the library have to be set before the game is made, because the boot
        // function instantiates from that library.
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        ContentLibrary::Set(GameContent());
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = kFrame;
        o.boot = [this](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            services->AddComponent<EventSystem>();
            s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            s.CreateObject("Internet")
                ->AddComponent<InternetConnectionChecker>()
                ->UseReachability(std::make_unique<ScriptedReachability>());
            gm = s.CreateObject("Game")->AddComponent<GameManager>();
            root = ContentLibrary::Get().Instantiate(s, "abilities/abilities", {}, {}, nullptr);
        };
        game = std::make_unique<HeadlessGame>(o);
        // The manager's instance is read after one frame has run, so every test starts one frame
        // into the game.
        game->Step();
        boosters = BoosterManager::Instance();
    }
    ~BoosterScreenTest() override { game.reset(); }

    // Paths are relative to the abilities object. An unknown path gives null, which most tests
    // dereference directly, so paths here must follow any renaming in the content.
    GameObject* At(std::string_view path) {
        Transform* t = root->transform().Find(path);
        return t ? t->gameObject() : nullptr;
    }
    template <class T>
    T* Get(std::string_view path) {
        GameObject* g = At(path);
        return g ? g->GetComponent<T>() : nullptr;
    }
    // A missing object or a missing switch gives -1, which matches none of the expected states, so
    // a wrong path fails the expectation.
    int State(std::string_view path) {
        auto* s = Get<GraphicsSwitch>(path);
        return s ? s->State() : -1;
    }
    // Moves the wall clock and the frame time by the same amount, so code that reads either one
    // sees the same time pass. Play(0.1) runs two frames of 0.05.
    void Play(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            game->AdvanceWallClock(kFrame);
            game->Step();
        }
    }
};

TEST_F(BoosterScreenTest, TheShopSellsWhatCanBeBoughtAndShowsWhatRuns) {
    ASSERT_TRUE(root);
    ASSERT_TRUE(boosters);
    // Invoking the callback skips pointer input and hit testing: what is tested is the button's
    // effect, not whether a tap can reach it.
    Get<Button>("BoosterButton/Button")->onClick.Invoke();
    game->Step();
    ASSERT_TRUE(BoosterWindow::Instance());
    EXPECT_TRUE(BoosterWindow::Instance()->isOpen);

    const std::string W = "Boosters/Window/";
    EXPECT_EQ(Get<Text>(W + "Speed/Buy/Diamonds/Label")->text(), "<sprite=1>50");
    EXPECT_EQ(Get<Text>(W + "LongGold/Buy/Diamonds/Label")->text(), "<sprite=1>2000");
    EXPECT_EQ(Get<Text>(W + "Gold/Duration")->text(), "Duration: 300s");

    boosters->OneFreeBoost = true;
    game->Step();
    EXPECT_EQ(State(W + "Speed/Buy/Diamonds"), 2);
    EXPECT_EQ(Get<Text>(W + "Speed/Buy/Diamonds/Label")->text(), "Free");

    // 60 diamonds cover one price of 50 but not two. Both boosters running with 10 left therefore
    // shows that one was free and the other paid; the speed button comes first to use up the free
    // purchase.
    gm->SetDiamonds(60);
    Get<Button>(W + "Speed/Buy/Diamonds")->onClick.Invoke();
    Get<Button>(W + "Gold/Buy/Diamonds")->onClick.Invoke();
    game->Step();
    EXPECT_EQ(gm->Diamonds(), 10) << "the free speed booster and a paid gold one";
    // A row's switch is 0 while its booster runs and 1 otherwise. The buy button's switch is 0
    // while its kind runs, 1 at the normal price and 2 when free.
    EXPECT_EQ(State(W + "Speed"), 0);
    EXPECT_EQ(State(W + "Gold"), 0);
    EXPECT_EQ(State(W + "Damage"), 1);
    EXPECT_EQ(State(W + "Speed/Buy/Diamonds"), 0);
    EXPECT_EQ(State(W + "LongGold/Buy/Diamonds"), 0)
        << "the 48-hour booster is of the running gold kind";
    EXPECT_FALSE(At(W + "Speed/Buy")->activeSelf());
    EXPECT_TRUE(At(W + "Speed/Running")->activeSelf());
    EXPECT_NE(Get<Timer>(W + "Speed/Running/Time")->text.find("5:00"), std::string::npos);

    std::vector<BoosterIconDisplayer*> icons;
    At("Icons/Boosters")->GetComponentsInChildren(icons);
    ASSERT_EQ(icons.size(), 2u);
    // The icons are expected in the order of purchase, speed before gold.
    EXPECT_EQ(icons[0]->image.Get()->sprite(), "abilities/booster_speed");
    EXPECT_EQ(icons[1]->image.Get()->sprite(), "abilities/booster_gold");

    // One second more than the 300 the boosters last, so that summing many small frame steps
    // cannot leave them just short of their end.
    Play(301);
    // The old pointers refer to icons whose boosters have ended, so they must not be used again.
    icons.clear();
    At("Icons/Boosters")->GetComponentsInChildren(icons);
    EXPECT_TRUE(icons.empty()) << "an ended booster takes its icon along";
    EXPECT_EQ(State(W + "Speed"), 1);
    EXPECT_EQ(State(W + "Speed/Buy/Diamonds"), 1) << "the free purchase was used";
}

TEST_F(BoosterScreenTest, TheFreeOfferOpensItsWindowWhichGivesTheArrows) {
    Play(121);
    AnimateUI* offer = Get<AnimateUI>("FreeOffer");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->isOpen);
    Get<Button>("FreeOffer")->onClick.Invoke();
    game->Step();
    EXPECT_TRUE(boosters->freeBoostTapped);
    EXPECT_FALSE(offer->isOpen) << "opening the window ends the floating offer";
    // The tap starts the countdown afresh, and the single Step after it has already taken one
    // frame of 0.05 off.
    EXPECT_FLOAT_EQ(boosters->timeToBoost, BoosterManager::kFreeBoostPeriod - kFrame);

    Get<Button>("FreeBoost/Window/Free")->onClick.Invoke();
    game->Step();
    EXPECT_TRUE(boosters->freeBoost->IsActive());
    EXPECT_FALSE(Get<AnimateUI>("FreeBoost")->isOpen);
    std::vector<BoosterIconDisplayer*> icons;
    At("Icons/Arrows")->GetComponentsInChildren(icons);
    EXPECT_EQ(icons.size(), 1u) << "arrow boosters show in their own row";
}

TEST_F(BoosterScreenTest, ThePremiumWindowSellsItsUpgradesFromItsRows) {
    Get<Button>("PremiumUpgrades/OpenButton")->onClick.Invoke();
    game->Step();
    EXPECT_TRUE(Get<PremiumUpgrades>("PremiumUpgrades")->isOpen);
    // Exactly the first level's price: 10 - 10 leaves 0, and the label then asks 11 for the next
    // level.
    gm->SetDiamonds(10);
    game->Step();
    const std::string row = "PremiumUpgrades/Overlay/Window/Hero/";
    EXPECT_EQ(Get<Text>(row + "Name")->text(), "Hero cooldown");
    EXPECT_EQ(Get<Text>(row + "Level")->text(), "0/50");
    Get<Button>(row + "Buy")->onClick.Invoke();
    game->Step();
    EXPECT_EQ(PremiumStats::HeroCooldownLevel(), 1);
    EXPECT_EQ(gm->Diamonds(), 0);
    EXPECT_EQ(Get<Text>(row + "Level")->text(), "1/50");
    EXPECT_EQ(Get<Text>(row + "Buy/Label")->text(), "<sprite=1> 11");
}

TEST_F(BoosterScreenTest, ThePowerupSlotsFireAndShowTheirCooldown) {
    PowerupManager* powerups = PowerupManager::Instance();
    ASSERT_TRUE(powerups);
    ASSERT_EQ(powerups->powerups.size(), 9u);
    // The cast gives null unless entry 0 is an ArrowRain, so the check depends on the order of the
    // list in the content.
    EXPECT_EQ(boosters->volleySource, dynamic_cast<ArrowRain*>(powerups->powerups[0].Get()))
        << "the arrow booster fires through the first powerup";
    powerups->SelectPowerup(powerups->powerups[7].Get(), false, false);  // the shield
    game->Step();
    EXPECT_EQ(State("Slots/Primary"), 1);
    Get<Button>("Slots/Primary")->onClick.Invoke();
    Play(0.1);
    EXPECT_TRUE(powerups->PrimaryOnCooldown());
    EXPECT_EQ(State("Slots/Primary"), 0);
    // Only 0.1 s of a cooldown of about two minutes has gone, so the cover is still almost full.
    EXPECT_GT(Get<Image>("Slots/Primary/Cover")->fillAmount(), 0.9f);
    EXPECT_NE(Get<Timer>("Slots/Primary/Time")->text.find("1:59"), std::string::npos);
    EXPECT_EQ(State("Slots/Reset"), 1) << "a reset video is offered while a slot cools down";
}

// Every label fits its box and nothing leaves the screen, at each shape.
TEST(BoosterWindowsLayoutTest, FitAtEveryScreenShape) {
    struct Shape {
        int width, height;
    };
    // Width to height is 9:16, then a taller 6:13, then a wider 3:4.
    const Shape shapes[] = {{540, 960}, {540, 1170}, {720, 960}};
    for (const char* id :
         {"abilities/boosters", "abilities/free_boost", "abilities/premium_upgrades"})
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(id) + " at " + std::to_string(shape.width) + "x" +
                         std::to_string(shape.height));
            test::FreshGameGlobals globals;
            Application::SetDataFolder(KETTLEMARK_DATA_DIR);
            ContentLibrary::Set(GameContent());
            // Set before the game and its canvas exist, so the window is built for this shape from
            // the start.
            Screen::SetSize(shape.width, shape.height);
            HeadlessGame game{{}};
            Scene& scene = game.scene();
            scene.CreateObject("Services")->AddComponent<Utils>();
            GameObject* layer = scene.CreateObject("Windows");
            layer->AddComponent<Canvas>();
            GameObject* window = ContentLibrary::Get().Instantiate(scene, id, {}, {}, layer);
            ASSERT_TRUE(window);
            game.Step();
            std::vector<AnimateUI*> panels;
            // The true takes in inactive panels as well, so that those closed at the start are
            // opened and measured too.
            window->GetComponentsInChildren(panels, true);
            for (AnimateUI* p : panels) p->OpenUI();
            // Gives the opening animations time to finish, since a panel still moving would be
            // measured in the wrong place.
            game.RunFor(1);

            std::vector<RectTransform*> rects;
            // Without the flag only active objects are collected, so parts that stay hidden are
            // not measured.
            window->GetComponentsInChildren(rects);
            for (RectTransform* r : rects) {
                const std::string& name = r->gameObject()->name();
                if (name == "lock") continue;
                Rect rect = r->rect();
                // The right-hand factor applies first: from the rectangle's own space to the
                // canvas, then from the canvas to screen pixels.
                Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
                // Two opposite corners are enough as long as nothing is rotated. The half pixel of
                // tolerance below absorbs rounding, so x may run from -0.5 to 540.5 on a screen
                // 540 wide.
                for (Vector2 c : {Vector2{rect.x, rect.y},
                                  Vector2{rect.x + rect.width, rect.y + rect.height}}) {
                    Vector2 p = map.Apply(c);
                    EXPECT_GE(p.x, -0.5f) << name;
                    EXPECT_GE(p.y, -0.5f) << name;
                    EXPECT_LE(p.x, shape.width + 0.5f) << name;
                    EXPECT_LE(p.y, shape.height + 0.5f) << name;
                }
                Text* text = r->GetComponent<Text>();
                if (text && !text->text().empty()) {
                    EXPECT_TRUE(text->Layout(rect).fits) << name << ": \"" << text->text() << "\"";
                }
            }
        }
    // The screen size outlives each game, so without this later tests in the same process would
    // start at the last shape, 720 x 960.
    Screen::SetSize(540, 960);
}

}  // namespace
}  // namespace km
