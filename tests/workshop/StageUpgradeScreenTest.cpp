// The stage upgrade screen, opened by a workshop's upgrade button and used through the input
// layer as a player does, and the celebration of a newly unlocked stage.
#include <gtest/gtest.h>

#include "WorkshopWorld.h"
#include "battle/Entity.h"
#include "core/GameManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/AudioManager.h"
#include "presentation/UIStack.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"
#include "workshop/StageUpgradeScreen.h"
#include "world/SpawnedLocation.h"

namespace km {
namespace {

// Opens the upgrade and celebration screens on a booted world and compares their labels, images
// and sounds with the workshop's stats. Widgets are found by their path under the screen, and
// presses go through the input layer at the mapped centre of a widget. Labels are read after a
// Step, because the screen refreshes as time runs. The UI stack, the list of open screens and the
// audio state outlive a test, so the fixture clears them both before and after.
class StageUpgradeScreenTest : public test::WorkshopWorld {
protected:
    void SetUp() override {
        UIStack::Default().ClearStack();
        AnimateUI::openSoles.clear();
        // Set before the audio objects are created below, so that the sounds can be found.
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // the built sounds
        Audio::Reset();
        test::WorkshopWorld::SetUp();
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        ContentLibrary::Get().Instantiate(scene(), "battle/fx/audio", {}, {}, nullptr);
        Step(2);
    }
    void TearDown() override {
        test::WorkshopWorld::TearDown();
        UIStack::Default().ClearStack();
        AnimateUI::openSoles.clear();
        Audio::Reset();
    }

    // Runs a second so that the screen has finished opening before it is read or tapped. Returns
    // null if no screen was made, which callers check.
    StageUpgradeScreen* OpenFor(HeroWorkshop* w) {
        w->OpenStageUpdater();
        RunSeconds(1);
        return StageUpgradeScreen::Instance();
    }
    // A tap on the middle of a widget, through the input layer.
    void Tap(GameObject* widget) {
        auto* r = widget->GetComponent<RectTransform>();
        ASSERT_NE(r, nullptr);
        Rect rect = r->rect();
        Affine2 map = r->canvas()->CanvasToScreen(nullptr) * r->toCanvas();
        Vector2 p = map.Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
        // Press and release are a step apart so that the input layer sees both. The press is too
        // short for the repeat of a held button and buys a single level.
        Input::PointerDown(0, p);
        Step();
        Input::PointerUp(0, p);
        Step();
    }
    // A missing object or one without text gives "(none)", so a wrong path shows up as a readable
    // mismatch instead of a crash.
    static std::string Label(GameObject* g) {
        auto* t = g ? g->GetComponent<Text>() : nullptr;
        return t ? t->text() : "(none)";
    }
    // The path is relative to the screen's own transform; null when nothing lies there.
    GameObject* Find(StageUpgradeScreen* s, const char* path) {
        Transform* t = s->transform().Find(path);
        return t ? t->gameObject() : nullptr;
    }
    // Fills the stats in this order up to 50 each and sets the rest to 0. A total of 95 gives
    // speed 50, damage 45, crit 0 and health 0; 200 fills all four, and anything above that is
    // dropped.
    static void SetTotalLevel(HeroWorkshop* w, int total) {
        for (auto* s : {&w->speedLevel, &w->damageLevel, &w->critLevel, &w->healthLevel}) {
            int l = std::min(50, total);
            (*s)->SetLevel(l);
            total -= l;
        }
    }
};

TEST_F(StageUpgradeScreenTest, TheUpgradeButtonOpensTheScreenAndATapBuysALevel) {
    HeroWorkshop* w = workshop(0);
    gm()->SetGold(100);
    // Cleared so that the sound found below must come from this opening and not from the start of
    // the world.
    Audio::ClearHistory();
    StageUpgradeScreen* screen = OpenFor(w);
    ASSERT_NE(screen, nullptr) << "made from its template on first use";
    EXPECT_TRUE(screen->isOpen);
    EXPECT_EQ(screen->workshop(), w);
    EXPECT_EQ(UIStack::Default().Count(), 1u) << "opened in the stack, so back closes it";
    bool opened = false;
    for (auto& r : Audio::history()) opened |= r.name == "upgrade";
    EXPECT_TRUE(opened) << "\"open_upgrade_stage\" plays";
    // The 200 is the sum of four stats with 50 levels each.
    EXPECT_EQ(Label(Find(screen, "Window/Level")), "Stage 1 - Level 0/200");
    EXPECT_EQ(Label(Find(screen, "Window/Rows/Damage/Name")), "Damage");

    Tap(Find(screen, "Window/Rows/Damage/Buy"));
    EXPECT_EQ(w->damageLevel->Level(), 1);
    EXPECT_DOUBLE_EQ(gm()->Gold(), 90) << "the first level costs 10";
    EXPECT_EQ(w->speedLevel->Level(), 0) << "only the tapped row";
    // The purchase itself is immediate; the step lets the labels catch up with it.
    Step();
    EXPECT_EQ(Label(Find(screen, "Window/Level")), "Stage 1 - Level 1/200");
    EXPECT_EQ(Label(Find(screen, "Window/Rows/Damage/Level")), "1/50");
    // The price shown is that of the next level: the first cost 10, the second costs 12.
    EXPECT_EQ(Label(Find(screen, "Window/Rows/Damage/Buy/Label")), "<sprite=0> 12");

    // The texts of a selected workshop fit their boxes.
    for (const char* row : {"Speed", "Damage", "Crit", "Health"})
        for (const char* part : {"Name", "Effect", "Level", "Buy/Label"}) {
            std::string path = std::string("Window/Rows/") + row + "/" + part;
            GameObject* g = Find(screen, path.c_str());
            ASSERT_NE(g, nullptr) << path;
            auto* t = g->GetComponent<Text>();
            EXPECT_FALSE(t->text().empty()) << path;
            EXPECT_TRUE(t->Layout(g->GetComponent<RectTransform>()->rect()).fits)
                << path << ": \"" << t->text() << "\"";
        }

    // A second opening reuses the screen.
    Tap(Find(screen, "Window/Close"));
    RunSeconds(1);
    EXPECT_FALSE(screen->isOpen);
    // The same pointer proves that closing hides the screen and does not destroy it.
    EXPECT_EQ(OpenFor(w), screen);
}

TEST_F(StageUpgradeScreenTest, WithoutGoldATapBuysNothing) {
    HeroWorkshop* w = workshop(0);
    // Below the 10 that a first level costs.
    gm()->SetGold(5);
    StageUpgradeScreen* screen = OpenFor(w);
    ASSERT_NE(screen, nullptr);
    GameObject* buy = Find(screen, "Window/Rows/Health/Buy");
    EXPECT_EQ(buy->GetComponent<Image>()->sprite(), "ui/button_grey") << "shown unaffordable";
    // Tapped although it is grey, since the purchase itself must refuse and not just look refused.
    Tap(buy);
    EXPECT_EQ(w->healthLevel->Level(), 0);
    EXPECT_DOUBLE_EQ(gm()->Gold(), 5);
}

TEST_F(StageUpgradeScreenTest, HoldingBuyKeepsBuyingUntilReleased) {
    HeroWorkshop* w = workshop(0);
    // Plenty of gold, so that the time held is the sole limit on the levels bought.
    gm()->SetGold(100000);
    StageUpgradeScreen* screen = OpenFor(w);
    ASSERT_NE(screen, nullptr);
    auto* r = Find(screen, "Window/Rows/Speed/Buy")->GetComponent<RectTransform>();
    Rect rect = r->rect();
    // Worked out here because the Tap helper releases at once, while this press has to stay down.
    Vector2 p = (r->canvas()->CanvasToScreen(nullptr) * r->toCanvas())
                    .Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
    Input::PointerDown(0, p);
    RunSeconds(1);  // one at 0.5 s, then one every 0.1 s
    Input::PointerUp(0, p);
    Step();
    // Read after the release has been processed, so a level bought in that last step is part of
    // the count compared below.
    int held = w->speedLevel->Level();
    // Purchases at 0.5, 0.6 and so on up to 1.0 s make 6; one either way allows for where the
    // frames fall.
    EXPECT_GE(held, 5);
    EXPECT_LE(held, 7);
    RunSeconds(0.5);
    EXPECT_EQ(w->speedLevel->Level(), held) << "released, it stops";
}

TEST_F(StageUpgradeScreenTest, APausedLocationOpensNothing) {
    SpawnedLocation::Current()->PauseReasons = 1;
    workshop(0)->OpenStageUpdater();
    Step();
    StageUpgradeScreen* s = StageUpgradeScreen::Instance();
    // The screen is made on first use, so having none is as good as having a closed one.
    EXPECT_TRUE(!s || !s->isOpen);
    SpawnedLocation::Current()->PauseReasons = 0;
}

// Each slot's read-out at a workshop level: the weapon when open, else the lock and its level.
TEST_F(StageUpgradeScreenTest, TheSlotsShowWhatEachLevelOpens) {
    HeroWorkshop* w = workshop(0);
    StageUpgradeScreen* screen = OpenFor(w);
    ASSERT_NE(screen, nullptr);
    struct Case {
        int level;
        const char* shown;  // per slot: W weapon, L lock
        const char* prize;
    };
    // The levels sit at the edges of the slots' limits: 24 leaves the slot for 25 locked, while 95
    // opens the slot for 95, so reaching a limit is enough. The prize gives way to MAX at 200.
    const Case cases[] = {{0, "WLLLL", "<sprite=1>+10"},
                          {24, "WWLLL", "<sprite=1>+10"},
                          {95, "WWWWW", "<sprite=1>+10"},
                          {200, "WWWWW", "MAX"}};
    const char* levels[] = {"LVL. 0", "LVL. 5", "LVL. 25", "LVL. 55", "LVL. 95"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetTotalLevel(w, c.level);
        Step();
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            std::string base = "Window/Slots/Slot" + std::to_string(i) + "/";
            bool locked = c.shown[i] == 'L';
            EXPECT_EQ(Find(screen, (base + "Lock").c_str())->activeSelf(), locked);
            EXPECT_EQ(Find(screen, (base + "Weapon").c_str())->activeSelf(), !locked);
            GameObject* label = Find(screen, (base + "Level").c_str());
            EXPECT_EQ(label->activeSelf(), locked);
            // Checked for open slots too: their label is hidden but must keep the right text.
            EXPECT_EQ(Label(label), levels[i]);
        }
        auto* weapon = Find(screen, "Window/Slots/Slot0/Weapon")->GetComponent<Image>();
        EXPECT_EQ(weapon->sprite(),
                  StageUpgradeScreen::WeaponSprite(scene(), w->Skin()->weaponPrefab));
        // The expected sprite comes from the screen's own lookup, so two empty names would match;
        // this rules that out.
        EXPECT_FALSE(weapon->sprite().empty());
        // The fill is the share of the full 200 levels: level 95 gives 0.475.
        EXPECT_NEAR(Find(screen, "Window/Bar/Fill")->GetComponent<Image>()->fillAmount(),
                    c.level / 200.0f, 1e-6f);
        EXPECT_EQ(Label(Find(screen, "Window/MaxOut")), c.prize);
    }
    EXPECT_EQ(Label(Find(screen, "Window/Level")), "Stage 1 - Level 200/200");
}

TEST_F(StageUpgradeScreenTest, TheCelebrationShowsTheNewHeroOnceForThreeSeconds) {
    HeroWorkshop* w = workshop(0);
    Audio::ClearHistory();
    StageUnlockScreen* screen = StageUnlockScreen::Get(scene());
    ASSERT_NE(screen, nullptr);
    // Counted before the opening, so that a hero left behind in the battle shows up as one more
    // entity.
    std::vector<Entity*> before;
    scene().FindComponents(before);
    screen->OpenForStage(*w);
    Step();
    EXPECT_TRUE(screen->isOpen);
    bool played = false;
    for (auto& r : Audio::history()) played |= r.name == "reward";
    EXPECT_TRUE(played) << "\"UnlockHero\" plays";
    Transform* name = screen->transform().Find("Window/Name");
    EXPECT_EQ(name->gameObject()->GetComponent<Text>()->text(), w->HeroName());
    GameObject* root = screen->happyRoot.Get();
    ASSERT_NE(root, nullptr);
    // The hidden figure that the animator moves, and one image per sprite drawn on the canvas.
    GameObject* figure = nullptr;
    std::vector<Image*> images;
    // Told apart by component: children with an Image are the drawn parts, and the one without is
    // the figure.
    for (GameObject* c : root->children()) {
        if (auto* image = c->GetComponent<Image>())
            images.push_back(image);
        else
            figure = c;
    }
    ASSERT_NE(figure, nullptr);
    EXPECT_FLOAT_EQ(figure->transform().localScale().x, 2.5f);
    std::vector<SpriteRenderer*> sprites;
    figure->GetComponentsInChildren(sprites, true);
    ASSERT_FALSE(sprites.empty());
    // One image for each sprite; a missing one would leave part of the hero undrawn, as the
    // renderers themselves are off.
    ASSERT_EQ(images.size(), sprites.size());
    for (SpriteRenderer* s : sprites) {
        EXPECT_EQ(s->sortingLayerName(), "UI");
        EXPECT_FALSE(s->enabled()) << "drawn by its image instead";
    }
    bool torso = false;
    // Compares with the first sprite of the figure. The check for an empty name keeps two blank
    // sprites from counting as a match.
    for (Image* i : images)
        torso |= i->sprite() == sprites.front()->sprite() && !i->sprite().empty();
    EXPECT_TRUE(torso);
    // Counts the figure and its images together, so the second opening must replace both to reach
    // the same number.
    const size_t shown = root->children().size();
    std::vector<Entity*> after;
    scene().FindComponents(after);
    EXPECT_EQ(after.size(), before.size()) << "the rest of the hero is gone, not in the battle";

    // Shown again for the next stage: the last figure goes, one stays.
    RunSeconds(1);
    screen->OpenForStage(*w);
    Step();
    EXPECT_EQ(root->children().size(), shown) << "the last figure went";
    // Now 3.5 s after the first opening but 2.5 s after the second, so a timer that was not
    // restarted would have closed the screen. One more second makes 3.5 s from the second, and it
    // must be closed.
    RunSeconds(2.5);
    EXPECT_TRUE(screen->isOpen) << "three seconds from the latest opening";
    RunSeconds(1);
    EXPECT_FALSE(screen->isOpen);
}

}  // namespace
}  // namespace km
