// The battle screen's ability buttons and the ability panel as the game builds them from
// content, driven by taps through the input layer: unlocking and slotting powerups, firing a
// slot and its cooldown look, the page turns, the superhero pages against a superhero manager
// (and without one), the alert marker and the powerup tutorial.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "abilities/AbilityButtons.h"
#include "abilities/BoosterManager.h"
#include "abilities/Powerup.h"
#include "abilities/PowerupAndHeroScreen.h"
#include "abilities/PowerupManager.h"
#include "abilities/Superhero.h"
#include "abilities/SuperheroManager.h"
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
#include "tutorial/Tutorial.h"

namespace km {
namespace {

// Drives the ability slots, the panel and two tutorials by taps, then reads back switches, texts,
// fills, managers and saved values. Boot builds a new game on a temporary save folder and keeps
// pointers into its scene; small helpers find elements by path or by place on the page, and Tap
// presses one and lets time pass through Play. Boot has to come first in a test, because the
// lookups start from the root it sets. This constant is both the frame length and the wall clock's
// step, so animations and cooldowns advance together.
constexpr double kFrame = 0.05;

// Two superheroes of our own, so the pages do not depend on the game's roster: the first
// unlocks at level 3 or for 50 diamonds, the second at level 8 or for 3 videos.
const char* kHeroes[][2] = {
    {"test/picker_bolt",
     R"({"name": "Bolt", "components": [{"type": "Superhero", "name": "Bolt",
         "abilityDescription": "Strikes twice", "damageDescription": "Quick hands",
         "icon": "abilities/ui/hero_empty", "abilityIcon": "abilities/ui/hero_empty",
         "lockedAbilityIcon": "abilities/ui/hero_empty", "unlockLevel": 3,
         "unlockDiamonds": 50, "powerupCostAds": -1, "powerupCostDiamonds": 20,
         "powerupLength": 30}]})"},
    {"test/picker_ward",
     R"({"name": "Ward", "components": [{"type": "Superhero", "name": "Ward",
         "icon": "abilities/ui/hero_empty", "abilityIcon": "abilities/ui/hero_empty",
         "lockedAbilityIcon": "abilities/ui/hero_empty", "unlockLevel": 8,
         "unlockAds": 3}]})"},
};

// Gives Tap the object behind a panel reference; an empty reference becomes null, which Tap
// reports as a failure instead of dereferencing it.
GameObject* ButtonOfPanel(const Ref<AnimateUI>& panel) {
    return panel.Get() ? panel.Get()->gameObject() : nullptr;
}

// The library is built on the first call and shared by the later tests of the same process, so the
// content folder is read once. Tests must not change it, or the change would carry over to the
// next one.
std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(root, errors);
        // Added to the same library as the game's content, so Boot can name these two by id
        // exactly as it would name the game's own superheroes.
        for (const auto& [id, text] : kHeroes)
            lib->AddTemplate(id, nlohmann::json::parse(text), errors);
        // A content error does not stop the run: it is reported in whichever test loads the
        // library first, and the library is still returned. Later tests reuse it without repeating
        // the report.
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

// Each test gets its own fixture, hence its own save folder and game. The raw pointers are set
// while the scene is built and belong to that scene, so they are valid only as long as the game
// is.
class AbilityScreenTest : public ::testing::Test {
protected:
    // Ours puts the two superheroes defined above under a manager; None leaves the scene with no
    // superhero manager at all.
    enum class Heroes { Ours, None };

    // Members are destroyed in reverse order, so these globals and the save folder below outlive
    // the game.
    test::FreshGameGlobals globals;
    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    GameManager* gm = nullptr;
    test::StandInAdManager* ads = nullptr;
    GameObject* root = nullptr;

    // The data folder, content library and screen size are set before the game is made, since
    // building the scene draws on them. The default level 2 opens the slots while the arrow rain,
    // due at level 5, is still locked.
    void Boot(Heroes heroes, bool withTutorial = false, int level = 2) {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        ContentLibrary::Set(GameContent());
        Screen::SetSize(540, 960);
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = kFrame;
        o.boot = [this, heroes, withTutorial, level](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            services->AddComponent<EventSystem>();
            ads = s.CreateObject("Ads")->AddComponent<test::StandInAdManager>();
            // A scripted reachability takes the place of the platform's, so the result does not
            // hang on the connection of the machine running the tests.
            s.CreateObject("Internet")
                ->AddComponent<InternetConnectionChecker>()
                ->UseReachability(std::make_unique<ScriptedReachability>());
            // The level is set before the abilities are instantiated, so they start up already
            // seeing it.
            gm = s.CreateObject("Game")->AddComponent<GameManager>();
            gm->SetLevel(level);
            if (withTutorial)
                ContentLibrary::Get().Instantiate(s, "tutorial/tutorial", {}, {}, nullptr);
            // The paths given to At, Get and State are relative to this object, for example
            // "Slots/Primary".
            root = ContentLibrary::Get().Instantiate(s, "abilities/abilities", {}, {}, nullptr);
            // The game's own roster (if the layer brings one) gives way to ours, or to none.
            std::vector<SuperheroManager*> found;
            // The managers are gathered first and destroyed afterwards, so the search never walks
            // over objects that are being removed.
            root->GetComponentsInChildren(found, true);
            for (SuperheroManager* m : found) s.DestroyImmediate(m->gameObject());
            if (heroes == Heroes::Ours) {
                // Awake is held back while the list is filled; otherwise the manager would wake as
                // soon as it is added, with no superheroes in it.
                s.SuspendAwake();
                auto* m = s.CreateObject("Superheroes")->AddComponent<SuperheroManager>();
                for (const auto& [id, text] : kHeroes) m->superheros.push_back(id);
                s.ResumeAwake();
            }
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step(2);
        Play(0.4);  // the buttons that open at the start have finished opening
    }
    // Ends the game while the save folder and globals still exist; gm, ads and root must not be
    // used after this.
    void TearDown() override { game.reset(); }

    // Returns null for a path that does not exist, which lets Tap name the problem as a failed
    // assertion.
    GameObject* At(std::string_view path) {
        Transform* t = root->transform().Find(path);
        return t ? t->gameObject() : nullptr;
    }
    // Null means either that the object is missing or that it lacks the component.
    template <class T>
    T* Get(std::string_view path) {
        GameObject* g = At(path);
        return g ? g->GetComponent<T>() : nullptr;
    }
    // A missing switch reads as -1, so a wrong path shows up as a failed comparison with the
    // expected state rather than as a crash.
    static int State(GraphicsSwitch* s) { return s ? s->State() : -1; }
    int State(std::string_view path) { return State(Get<GraphicsSwitch>(path)); }

    // A tap at the centre of the element, through the event system, and the real time its
    // consequences need to settle (panels open over 0.3 s and swallow taps meanwhile).
    void Tap(GameObject* target) {
        // A fatal assertion leaves only this helper, not the test that called it, so a failed tap
        // is followed by further failures. The first one reported is the one to look at.
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name() << " is not on screen";
        auto* r = target->GetComponent<RectTransform>();
        ASSERT_NE(r, nullptr);
        // The box is in the element's own space and its corner may be negative: x = -50 with width
        // 100 has its middle at 0. The product applies the right-hand matrix first, taking the
        // point from element to canvas and then from canvas to screen.
        Rect box = r->rect();
        Vector2 at = (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
                         .Apply({box.x + box.width / 2, box.y + box.height / 2});
        game->Tap(at);
        // Longer than the 0.3 s opening, so the next tap is not swallowed. It also means that
        // every tap costs about 0.4 s of any running cooldown, which the tolerances below allow
        // for.
        Play(0.4);
    }
    void Tap(std::string_view path) { Tap(At(path)); }
    // The wall clock moves before the step, so each frame sees the new time. Rounding in the
    // running sum can add one frame beyond seconds divided by the frame length, so checks on
    // elapsed time need a small tolerance.
    void Play(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            game->AdvanceWallClock(kFrame);
            game->Step();
        }
    }

    PowerupAndHeroScreen* Panel() { return PowerupAndHeroScreen::Instance(); }
    PowerupSelectorScreen* Selector() { return PowerupSelectorScreen::Instance(); }
    HeroSelectorScreen* HeroPages() { return HeroSelectorScreen::Instance(); }
    PowerupManager* Powerups() { return PowerupManager::Instance(); }
    // An index into the manager's whole list, unchecked; Card takes a position on the visible page
    // instead. On page 3, Card(0) shows PowerupAt(6).
    Powerup* PowerupAt(int i) { return Powerups()->powerups[static_cast<size_t>(i)].Get(); }
    PowerupDisplayer* Card(int i) { return Selector()->Card(i); }
    // Looks under the card now on screen, so the result should be fetched again after a page turn.
    GameObject* CardPart(int i, const char* part) {
        Transform* t = Card(i)->transform().Find(part);
        return t ? t->gameObject() : nullptr;
    }
};

// Follows one powerup through its whole life in a single game, so each stage relies on the state
// left by the one before: refused, bought, kept out of the second slot, fired, cooled down.
TEST_F(AbilityScreenTest, APowerupIsUnlockedForDiamondsSlottedOnceAndFiredFromItsButton) {
    Boot(Heroes::Ours);
    ASSERT_TRUE(Panel() && Selector() && Powerups());
    EXPECT_EQ(State("Slots/Primary/State"), AbilityButtons::kOpenEmpty);

    Tap("Slots/Primary");
    ASSERT_TRUE(Panel()->isOpen) << "an empty slot at level 2 opens the panel on it";
    EXPECT_TRUE(Selector()->isOpen);
    EXPECT_FALSE(Selector()->isSecondary);
    EXPECT_TRUE(At("Slots/Primary/selected")->activeSelf()) << "the edited slot wears its frame";

    // The arrow rain: locked until level 5, or 200 diamonds now.
    ASSERT_EQ(Card(0)->Shown.Get(), PowerupAt(0));
    EXPECT_EQ(State(Card(0)->buttonSwitch.Get()), PowerupDisplayer::kLockedByLevel);
    EXPECT_EQ(Card(0)->levelText.Get()->text(), "LEVEL 5");
    EXPECT_EQ(Card(0)->diamondsText.Get()->text(), "<sprite=1> 200");
    // 150 is short of the price of 200, so the tap must change nothing: no unlock, no diamonds
    // spent, no slot filled.
    gm->SetDiamonds(150);
    Tap(CardPart(0, "Diamonds"));
    EXPECT_FALSE(PowerupAt(0)->IsUnlocked()) << "refused without the diamonds";
    EXPECT_EQ(gm->Diamonds(), 150);
    EXPECT_EQ(Powerups()->Primary(), nullptr);

    // 250 less the price of 200 leaves the 50 checked below.
    gm->SetDiamonds(250);
    Tap(CardPart(0, "Diamonds"));
    EXPECT_TRUE(PowerupAt(0)->IsUnlocked());
    EXPECT_EQ(gm->Diamonds(), 50);
    EXPECT_EQ(Powerups()->Primary(), PowerupAt(0)) << "an unlock goes into the edited slot";
    EXPECT_EQ(State(Card(0)->buttonSwitch.Get()), PowerupDisplayer::kInSlot);
    EXPECT_FALSE(CardPart(0, "Diamonds")->activeSelf());

    // Editing the secondary slot: the rain is the primary's and cannot sit in both.
    Tap("Slots/Secondary");
    EXPECT_TRUE(Selector()->isSecondary);
    EXPECT_TRUE(At("Slots/Secondary/selected")->activeSelf());
    EXPECT_FALSE(At("Slots/Primary/selected")->activeSelf());
    Tap(CardPart(0, "Button"));
    EXPECT_EQ(Powerups()->Secondary(), nullptr);
    EXPECT_EQ(Powerups()->Primary(), PowerupAt(0));
    // Writes the saved unlock directly instead of buying it. The page does not learn of this by
    // itself, hence the refresh before its card is read.
    SaveHandler::SetInt("Berserk_unlock", 1, false);  // the berserk, bought earlier
    Selector()->RefreshMainPage(true);
    EXPECT_EQ(State(Card(1)->buttonSwitch.Get()), PowerupDisplayer::kCanSelect);
    Tap(CardPart(1, "Button"));
    EXPECT_EQ(Powerups()->Secondary(), PowerupAt(1));
    EXPECT_EQ(State("Slots/Secondary/State"), AbilityButtons::kFilled);

    // Closed, a tap on a filled ready slot fires it; the cover fills and empties with the wait.
    Tap(ButtonOfPanel(Panel()->closeButton));
    ASSERT_FALSE(Panel()->isOpen);
    Tap("Slots/Primary");
    EXPECT_FALSE(Panel()->isOpen);
    EXPECT_TRUE(Powerups()->PrimaryOnCooldown());
    EXPECT_FALSE(Powerups()->SecondaryOnCooldown());
    EXPECT_EQ(State("Slots/Primary"), 0) << "the cooling look";
    EXPECT_GT(Get<Image>("Slots/Primary/Cover")->fillAmount(), 0.9f);
    // Matches any time from 1:50 to 1:59, leaving room for the frames Tap plays after firing a 120
    // s cooldown.
    EXPECT_NE(Get<Timer>("Slots/Primary/Time")->text.find("1:5"), std::string::npos)
        << Get<Timer>("Slots/Primary/Time")->text;
    // With the 0.4 s from the tap, about 60.4 of 120 s have gone: 59.6 / 120 is 0.497, well within
    // 0.02 of a half.
    Play(60);
    EXPECT_NEAR(Get<Image>("Slots/Primary/Cover")->fillAmount(), 0.5f, 0.02f);
    // If this tap fired the slot again the cover would jump back to nearly 1, so a fill still near
    // 0.5 proves the refusal.
    Tap("Slots/Primary");
    EXPECT_NEAR(Get<Image>("Slots/Primary/Cover")->fillAmount(), 0.5f, 0.02f)
        << "a cooling slot does not fire again";
    // The waits and taps now add up to about 121.8 s, just past the 120 s cooldown.
    Play(61);
    EXPECT_EQ(Get<Image>("Slots/Primary/Cover")->fillAmount(), 0.0f);
    EXPECT_EQ(State("Slots/Primary"), 1);
}

// Level 1 is the only level here with locked slots; both the powerup and the superhero slot must
// ignore a tap.
TEST_F(AbilityScreenTest, AtLevelOneAnEmptySlotIsLockedAndATapDoesNothing) {
    Boot(Heroes::Ours, false, 1);
    EXPECT_EQ(State("Slots/Primary/State"), AbilityButtons::kLockedEmpty);
    EXPECT_TRUE(At("Slots/Primary/Lock")->activeSelf());
    EXPECT_FALSE(At("Slots/Primary/Plus")->activeSelf());
    EXPECT_TRUE(At("AbilityPanel/Row/OpenInactive")->activeSelf()) << "the greyed book";
    Tap("Slots/Primary");
    Tap("Slots/Superhero");
    EXPECT_FALSE(Panel()->isOpen);

    // Nothing is refreshed by hand: the slots and the book have to notice the new level on their
    // own within this half second.
    gm->SetLevel(2);
    Play(0.5);
    EXPECT_EQ(State("Slots/Primary/State"), AbilityButtons::kOpenEmpty);
    EXPECT_TRUE(Get<AnimateUI>("AbilityPanel/Row/Open")->isOpen) << "the book opens from level 2";
    EXPECT_FALSE(Get<AnimateUI>("AbilityPanel/Row/OpenInactive")->isOpen);
}

TEST_F(AbilityScreenTest, WhileTheEditedSlotCoolsEveryUnlockedCardCoolsAndNothingChangesIt) {
    Boot(Heroes::Ours);
    gm->SetLevel(10);  // the rain, the berserk and the frost rain are unlocked
    Powerups()->SelectPowerup(PowerupAt(0), false, false);
    // Fired straight through the powerup, so the cooldown is already running when the panel first
    // opens.
    ASSERT_TRUE(PowerupAt(0)->Unleash());
    Play(0.1);
    Tap("AbilityPanel/Row/Open");
    ASSERT_TRUE(Panel()->isOpen);
    EXPECT_FALSE(Selector()->isSecondary) << "opened by the book, the panel edits the first slot";
    EXPECT_EQ(State(Card(0)->buttonSwitch.Get()), PowerupDisplayer::kCooling);
    // The berserk was never fired; its card cools because the slot being edited does, and a choice
    // would replace a powerup that is still waiting.
    EXPECT_EQ(State(Card(1)->buttonSwitch.Get()), PowerupDisplayer::kCooling);
    Tap(CardPart(1, "Button"));
    EXPECT_EQ(Powerups()->Primary(), PowerupAt(0)) << "a cooling slot keeps its powerup";

    // Editing the other, ready slot frees the berserk's card, while the rain's card keeps cooling
    // on its own account.
    Tap("Slots/Secondary");
    EXPECT_EQ(State(Card(0)->buttonSwitch.Get()), PowerupDisplayer::kCooling)
        << "the rain itself still cools";
    EXPECT_EQ(State(Card(1)->buttonSwitch.Get()), PowerupDisplayer::kCanSelect);
    Tap(CardPart(1, "Button"));
    EXPECT_EQ(Powerups()->Secondary(), PowerupAt(1));

    // Longer than the 120 s cooldown, with the panel left open and no refresh called, so the page
    // itself has to react.
    Play(121);
    EXPECT_EQ(State(Card(0)->buttonSwitch.Get()), PowerupDisplayer::kInSlot)
        << "the page redraws when the slot is ready again";
}

TEST_F(AbilityScreenTest, PagesTurnRoundOnlyOnceThePanelWasClosedOnce) {
    Boot(Heroes::Ours);
    ASSERT_EQ(Powerups()->powerups.size(), 9u);
    // Two cards a page and only full pages count: 9 / 2 gives 4 pages, covering indexes 0 to 7.
    EXPECT_EQ(Selector()->PageCount(), 4) << "the ninth powerup is never shown";
    Tap("AbilityPanel/Row/Open");
    Tap("AbilityPanel/Stand/Sheet/Content/Powerups/Right");
    EXPECT_EQ(Selector()->selectedPage, 0) << "no page turns before the panel was closed once";

    Tap(ButtonOfPanel(Panel()->closeButton));
    // The first close saves this flag, which is what lets the pages turn from then on.
    EXPECT_EQ(SaveHandler::GetSavedInt("CanScrollPowerups", 0), 1);
    Tap("AbilityPanel/Row/Open");
    Tap("AbilityPanel/Stand/Sheet/Content/Powerups/Left");
    EXPECT_EQ(Selector()->selectedPage, 3) << "left of the first page is the last";
    // Page 3 starts at index 3 * 2 = 6.
    EXPECT_EQ(Card(0)->Shown.Get(), PowerupAt(6));
    EXPECT_EQ(Card(1)->Shown.Get(), PowerupAt(7));
    Tap("AbilityPanel/Stand/Sheet/Content/Powerups/Right");
    EXPECT_EQ(Selector()->selectedPage, 0) << "right of the last page is the first";
    EXPECT_EQ(Card(0)->Shown.Get(), PowerupAt(0));
    // The page that slid out is the spare now and closed; the one on screen is the other.
    EXPECT_TRUE(Selector()->mainUI.Get()->isOpen);
    EXPECT_FALSE(Selector()->prevUI.Get()->isOpen);
}

TEST_F(AbilityScreenTest, TheBackKeyClosesThePanelAndTheBookComesBack) {
    Boot(Heroes::Ours);
    Tap("AbilityPanel/Row/Open");
    ASSERT_TRUE(Panel()->isOpen);
    EXPECT_FALSE(Get<AnimateUI>("AbilityPanel/Row/Open")->isOpen);
    EXPECT_TRUE(Get<AnimateUI>("AbilityPanel/Stand/Sheet/Close")->isOpen);
    game->PressBack();
    // Pressing back plays no time by itself, unlike Tap, so the closing animation needs this wait
    // before the sheet is checked as switched off.
    Play(0.4);
    EXPECT_FALSE(Panel()->isOpen);
    EXPECT_FALSE(At("AbilityPanel/Stand/Sheet")->activeSelf());
    EXPECT_TRUE(Get<AnimateUI>("AbilityPanel/Row/Open")->isOpen);
    EXPECT_FALSE(At("Slots/Primary/selected")->activeSelf());
    // Closing by the back key counts as the first close just as the close button does.
    EXPECT_EQ(SaveHandler::GetSavedInt("CanScrollPowerups", 0), 1);
}

// The alert covers powerups and superheroes together, so it goes out only when both the rain and
// Bolt have been shown.
TEST_F(AbilityScreenTest, TheAlertShowsUntilTheNewPowerupIsSeen) {
    Boot(Heroes::Ours);
    Play(0.1);
    EXPECT_FALSE(At("AbilityPanel/Row/Open/Alert")->activeSelf());
    gm->SetLevel(5);  // the rain unlocks, and so does Bolt
    Panel()->Refresh(false);
    EXPECT_TRUE(At("AbilityPanel/Row/Open/Alert")->activeSelf());
    Tap("AbilityPanel/Row/Open");
    // Showing the card marks the powerup as seen at once, yet the marker stays on the card while
    // it is being looked at.
    EXPECT_TRUE(CardPart(0, "New")->activeSelf()) << "the card says it is new";
    EXPECT_TRUE(PowerupAt(0)->HasSeen());
    EXPECT_TRUE(At("AbilityPanel/Row/Open/Alert")->activeSelf())
        << "Bolt, unlocked at 3, is unseen";
    Tap("Slots/Superhero");
    ASSERT_TRUE(HeroPages()->isOpen);
    EXPECT_TRUE(HeroPages()->Card()->newPulser.Get()->activeSelf());
    EXPECT_FALSE(At("AbilityPanel/Row/Open/Alert")->activeSelf());
    // The superhero pages turn even on the panel's first opening, unlike the powerup pages. Ward
    // unlocks at level 8 and the player is at 5.
    Tap("AbilityPanel/Stand/Sheet/Content/Heroes/Right");
    EXPECT_FALSE(HeroPages()->Card()->newPulser.Get()->activeSelf()) << "Ward is still locked";
}

TEST_F(AbilityScreenTest, TheSuperheroPageSelectsAndTheButtonFollowsTheManager) {
    Boot(Heroes::Ours);
    SuperheroManager* heroes = SuperheroManager::Instance();
    ASSERT_TRUE(heroes && HeroPages());
    ASSERT_EQ(heroes->Count(), 2);
    EXPECT_TRUE(At("Slots/Superhero")->activeSelf());
    EXPECT_EQ(State("Slots/Superhero/State"), AbilityButtons::kOpenEmpty);

    Tap("Slots/Superhero");
    ASSERT_TRUE(Panel()->isOpen) << "nothing selected: the tap opens the superhero pages";
    EXPECT_TRUE(HeroPages()->isOpen);
    EXPECT_FALSE(Selector()->isOpen);
    HeroDisplayer* card = HeroPages()->Card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->nameText.Get()->text(), "Bolt");
    EXPECT_EQ(State(card->buttonSwitch.Get()), HeroDisplayer::kLocked);
    EXPECT_EQ(card->onLevelText.Get()->text(), "<size=60%>UNLOCK ON\n</size>LEVEL 3");
    EXPECT_EQ(card->diamondsText.Get()->text(), "<sprite=1> 50");
    EXPECT_FALSE(card->adsSwitch.Get()->activeSelf()) << "Bolt is not sold for videos";

    Tap("AbilityPanel/Stand/Sheet/Content/Heroes/Right");
    ASSERT_EQ(HeroPages()->selectedHero, 1);
    // Asked for again after the turn, since the pointer held before may belong to the page that
    // slid out.
    card = HeroPages()->Card();
    EXPECT_EQ(card->nameText.Get()->text(), "Ward");
    EXPECT_TRUE(card->adsSwitch.Get()->activeSelf());
    EXPECT_EQ(card->adsText.Get()->text(), "<sprite=2>0/3");
    Tap("AbilityPanel/Stand/Sheet/Content/Heroes/Left");

    // Bolt's unlock level is exactly 3, so reaching the level is enough. The page is then redrawn
    // by hand to show it.
    gm->SetLevel(3);
    HeroPages()->RefreshMainPage(true);
    card = HeroPages()->Card();
    EXPECT_EQ(State(card->buttonSwitch.Get()), HeroDisplayer::kCanSelect);
    EXPECT_EQ(card->powerupCostText.Get()->text(), "<sprite=1> 20");
    EXPECT_EQ(State(card->powerupSwitch.Get()), HeroDisplayer::kBonusForDiamonds);
    Tap(card->selectButton.Get()->gameObject());
    ASSERT_EQ(heroes->SelectedSuperhero(), heroes->At(0));
    EXPECT_EQ(State(card->buttonSwitch.Get()), HeroDisplayer::kSelected);
    EXPECT_EQ(State("Slots/Superhero/State"), AbilityButtons::kFilled);
    EXPECT_EQ(State("Slots/Superhero"), 1) << "ready";

    // The bonus for diamonds: paid once, then it runs and its bar runs down.
    gm->SetDiamonds(25);
    Tap(card->powerupButton.Get()->gameObject());
    EXPECT_EQ(gm->Diamonds(), 5);
    EXPECT_EQ(State(card->powerupSwitch.Get()), HeroDisplayer::kBonusRunning);
    // About 15.4 s of the 30 s bonus have passed with the tap's own time: 14.6 / 30 is 0.487,
    // inside the 0.03 allowed.
    Play(15);
    EXPECT_NEAR(card->powerupTimer.Get()->fillAmount(), 0.5f, 0.03f);
    // Brings the total to about 31.4 s, past the bonus's 30 s.
    Play(16);
    EXPECT_EQ(State(card->powerupSwitch.Get()), HeroDisplayer::kBonusForDiamonds)
        << "ended, the bonus is offered again";
    EXPECT_EQ(card->powerupCostText.Get()->text(), "<sprite=1> 20");
    // 5 diamonds are left of 25 after paying 20, so a second purchase is refused and the count
    // stays as it is.
    Tap(card->powerupButton.Get()->gameObject());
    EXPECT_EQ(gm->Diamonds(), 5) << "5 diamonds do not buy another";
    EXPECT_FALSE(heroes->At(0)->IsPoweredUp());

    // Cooling down, the button shows it and the pages refuse another choice.
    heroes->At(0)->SetWhenCanUse(Utils::DateTimeNowCached().AddSeconds(150));
    Play(0.1);
    EXPECT_EQ(State("Slots/Superhero"), 0);
    // The fill is the wait left over the full cooldown: close to 150 s of 300 s gives a half.
    EXPECT_NEAR(Get<Image>("Slots/Superhero/Cover")->fillAmount(), 0.5f, 0.02f);
    HeroPages()->RefreshMainPage(false);
    EXPECT_EQ(State(HeroPages()->Card()->buttonSwitch.Get()), HeroDisplayer::kCooling);

    // Closed with a superhero selected, the button summons rather than opening the pages.
    Tap(ButtonOfPanel(Panel()->closeButton));
    Tap("Slots/Superhero");
    // Bolt still has over two minutes to wait here, so what is checked is only that the panel
    // stays shut.
    EXPECT_FALSE(Panel()->isOpen);
}

TEST_F(AbilityScreenTest, WithoutASuperheroManagerTheButtonHidesAndThePagesStayEmpty) {
    Boot(Heroes::None);
    EXPECT_EQ(SuperheroManager::Instance(), nullptr);
    EXPECT_FALSE(At("Slots/Superhero")->activeSelf());
    Tap("Slots/Primary");
    ASSERT_TRUE(Panel()->isOpen);
    EXPECT_EQ(HeroPages()->PageCount(), 0);
    // Called directly because an empty page has nothing to tap. With a page count of 0 there is
    // nothing to wrap round to, so the selection must stay at 0.
    HeroPages()->RightTap();
    HeroPages()->OnIconTap();
    Play(0.4);
    EXPECT_EQ(HeroPages()->selectedHero, 0);
    EXPECT_EQ(HeroPages()->Card()->shown.Get(), nullptr);
    EXPECT_FALSE(HeroPages()->Card()->gameObject()->activeSelf()) << "no card on an empty page";
}

// Each hint is finished by the very tap it asks for, and that tap brings up the next, so the steps
// cannot be reordered. Level 5 unlocks the rain without a purchase.
TEST_F(AbilityScreenTest, ThePowerupTutorialLeadsFromTheBookToTheFirstShot) {
    Boot(Heroes::Ours, true);
    Tutorial* tutorial = Tutorial::Instance();
    ASSERT_TRUE(tutorial);
    gm->SetLevel(5);
    Panel()->StartPowertupTutorial();
    Play(0.1);
    for (const char* step : {"open_powerups", "swap_to_powerups"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(tutorial->IsShown(step));
        // Comparing with a std::string compares the characters; two plain char pointers would
        // compare addresses.
        Tap(step == std::string("open_powerups") ? At("AbilityPanel/Row/Open")
                                                 : At("Slots/Primary"));
        EXPECT_TRUE(Tutorial::FinishedTutorial(step));
    }
    ASSERT_TRUE(tutorial->IsShown("select_powerup"));
    Tap(CardPart(0, "Button"));
    EXPECT_EQ(Powerups()->Primary(), PowerupAt(0));
    // The choice alone already allows page turns here, before the panel has ever been closed.
    EXPECT_EQ(SaveHandler::GetSavedInt("CanScrollPowerups", 0), 1);
    ASSERT_TRUE(tutorial->IsShown("close_powerups"));
    Tap(ButtonOfPanel(Panel()->closeButton));
    ASSERT_TRUE(tutorial->IsShown("use_powerup"));
    Tap("Slots/Primary");
    EXPECT_TRUE(Powerups()->PrimaryOnCooldown());
    EXPECT_TRUE(Tutorial::FinishedTutorial("use_powerup"));
}

// At level 7 Bolt, due at 3, can be chosen, while Ward, due at 8, is still locked.
TEST_F(AbilityScreenTest, TheSuperheroTutorialStartsOnPageOneAndLeadsToTheSummon) {
    Boot(Heroes::Ours, true, 7);
    Tutorial* tutorial = Tutorial::Instance();
    ASSERT_TRUE(tutorial);
    // Starts from the second superhero so that the return to the first, checked after the book is
    // opened, can be seen to happen.
    HeroPages()->selectedHero = 1;
    Panel()->StartSuperheroTutorial();
    Play(0.1);
    ASSERT_TRUE(tutorial->IsShown("open_heros"));
    Tap("AbilityPanel/Row/Open");
    ASSERT_TRUE(tutorial->IsShown("swap_to_heros"));
    EXPECT_EQ(HeroPages()->selectedHero, 0) << "the hint starts on the first superhero";
    EXPECT_FALSE(HeroPages()->canScroll);
    Tap("Slots/Superhero");
    ASSERT_TRUE(HeroPages()->isOpen);
    // Page turns are held until a superhero is chosen, which keeps the hint pointing at the card
    // it is about.
    Tap("AbilityPanel/Stand/Sheet/Content/Heroes/Right");
    EXPECT_EQ(HeroPages()->selectedHero, 0) << "no page turns until the choice";
    ASSERT_TRUE(tutorial->IsShown("select_superhero"));
    Tap(HeroPages()->Card()->selectButton.Get()->gameObject());
    EXPECT_EQ(SuperheroManager::Instance()->SelectedSuperhero(),
              SuperheroManager::Instance()->At(0));
    EXPECT_TRUE(HeroPages()->canScroll);
    ASSERT_TRUE(tutorial->IsShown("close_heros"));
    Tap(ButtonOfPanel(Panel()->closeButton));
    ASSERT_TRUE(tutorial->IsShown("use_superhero"));
    Tap("Slots/Superhero");
    EXPECT_FALSE(Panel()->isOpen) << "with a superhero chosen the button summons";
    EXPECT_TRUE(Tutorial::FinishedTutorial("use_superhero"));
}

TEST_F(AbilityScreenTest, WithASuperheroChosenTheSuperheroTutorialStopsAfterTheBook) {
    Boot(Heroes::Ours, true, 7);
    SuperheroManager* heroes = SuperheroManager::Instance();
    // Chosen through the manager before the tutorial starts, so the steps that teach the choice
    // have nothing left to teach.
    ASSERT_TRUE(heroes->SelectSuperhero(heroes->At(0), false));
    Panel()->StartSuperheroTutorial();
    Play(0.1);
    Tap("AbilityPanel/Row/Open");
    EXPECT_TRUE(Tutorial::FinishedTutorial("open_heros"));
    EXPECT_FALSE(Tutorial::Instance()->IsShown("swap_to_heros"));
    // Ending early must also leave page turns allowed, or the player would stay stuck on one
    // superhero.
    EXPECT_TRUE(HeroPages()->canScroll);
}

}  // namespace
}  // namespace km
