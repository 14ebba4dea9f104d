// The UI stack: an opening in the stack is undone exactly (what it opened closes, what it
// closed reopens, newest first); the back key undoes one frame per press however many panels
// listen; on an empty stack it offers to quit, and "Yes" quits the way closing the window
// does, so the save is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PanelWorld.h"
#include "core/SaveHandler.h"
#include "engine/Content.h"
#include "engine/physics/PhysicsLayers.h"
#include "presentation/DummyBackUI.h"
#include "presentation/DummyGameExitUI.h"
#include "presentation/ExitGameDialog.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

std::vector<std::string> Texts(const UIStack::StackFrame& frame) {
    std::vector<std::string> out;
    for (auto& e : frame.events) out.push_back(e->ToString());
    return out;
}

class UIStackTest : public PanelWorld {
protected:
    UIStack& stack() { return UIStack::Default(); }
};

TEST_F(UIStackTest, GoingBackUndoesExactlyWhatTheOpeningDid) {
    // The armory holds the "main" category; the shop takes it and opens its tabs with it.
    AnimateUI* armory = MakePanel("Armory", AnimType::Scale);
    AnimateUI* shop = MakePanel("Shop", AnimType::HideBottom);
    AnimateUI* tabs = MakePanel("Tabs", AnimType::AlphaFade);
    AnimateUI* options = MakePanel("Options", AnimType::Scale);
    // Sharing a category means one open panel at a time: opening the shop closes the armory, and
    // that closing lands in the shop's frame. The options window has no category, so the shop
    // leaves it alone.
    armory->soleCategory = shop->soleCategory = "main";
    shop->childUIs = {Ref<AnimateUI>(tabs)};
    game->Step();
    armory->OpenUI();
    options->OpenUI();
    EXPECT_EQ(stack().Count(), 0u) << "openings outside the stack leave no trace";

    shop->OpenInStack();
    ASSERT_EQ(stack().Count(), 1u);
    // topFrame points at the frame under construction and is null once the frame has ended, so a
    // later plain OpenUI has nothing to record into.
    EXPECT_FALSE(stack().topFrame) << "the frame is complete";
    EXPECT_TRUE(shop->IsTopOfStack());
    EXPECT_EQ(Texts(*stack().Peek()),
              (std::vector<std::string>{"CloseUI Armory", "OpenUI Shop", "OpenUI Tabs"}));
    EXPECT_FALSE(armory->isOpen);
    EXPECT_TRUE(tabs->isOpen);

    // The result of GoBack says whether the stack held a frame, not whether one was undone. The
    // options window did not start the top frame, so the call returns true and the count stays at
    // 1.
    EXPECT_TRUE(stack().GoBack(options)) << "the stack is not empty";
    EXPECT_EQ(stack().Count(), 1u) << "but the frame is not the options window's";
    EXPECT_TRUE(shop->isOpen);
    // Backwards through the three events: Tabs closes, Shop closes, then Armory reopens. Armory
    // comes last because Shop gives up the "main" category by closing; the other way round, both
    // would claim it at once.
    shop->StackBack();
    EXPECT_EQ(stack().Count(), 0u);
    EXPECT_FALSE(shop->isOpen);
    EXPECT_FALSE(tabs->isOpen);
    EXPECT_TRUE(armory->isOpen) << "what the opening closed reopens";
    EXPECT_EQ(AnimateUI::openSoles["main"].Get(), armory);
    EXPECT_TRUE(options->isOpen) << "what it did not touch stays";
    EXPECT_FALSE(stack().GoBack(shop)) << "an empty stack has nothing to go back on";
}

TEST_F(UIStackTest, ClosingACategoryWithBackUndoesTheCallersFrame) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "backIfPossible" : "close only");
        // Both passes share one world and one stack, and the close-only pass ends with its frame
        // still there (a count of 1), so each pass starts with a reset.
        ResetPanelState();
        AnimateUI* hud = MakePanel("Hud", AnimType::None);
        AnimateUI* shop = MakePanel("Shop", AnimType::Scale);
        hud->startOpen = true;
        shop->soleCategory = "main";
        game->Step();
        // The shop's opening puts the battle read-outs away (as a window's own OpenUI may).
        UIStack::Default().StartNewFrame(shop);
        hud->CloseUI();
        shop->OpenUI();
        UIStack::Default().EndFrame();
        // With back false the shop just closes: its frame stays on the stack and the hud stays
        // hidden. With back true the shop's frame is undone, which closes the shop, reopens the
        // hud and leaves a count of 0.
        AnimateUI::CloseSole("main", back);
        EXPECT_FALSE(shop->isOpen);
        EXPECT_FALSE(AnimateUI::IsSoleOpen("main"));
        EXPECT_EQ(hud->isOpen, back) << "only the undo brings back what the shop put away";
        EXPECT_EQ(stack().Count(), back ? 0u : 1u);
    }
}

TEST_F(UIStackTest, FramesAreUndoneNewestFirstAndClearingForgetsThem) {
    std::vector<std::string> undone;
    // Builds an event whose undo appends its name to the list. The name is captured by value
    // because the parameter is gone by the time the undo runs; the list is captured by reference
    // and is still alive then.
    auto custom = [&undone](std::string name) {
        return std::make_unique<UIStack::CustomEvent>([&undone, name] { undone.push_back(name); });
    };
    AnimateUI* first = MakePanel("First", AnimType::Scale);
    AnimateUI* second = MakePanel("Second", AnimType::Scale);
    game->Step();
    stack().RegisterEvent(custom("dropped"));  // no frame under construction
    stack().StartNewFrame(first);
    stack().RegisterEvent(custom("a1"));
    stack().RegisterEvent(custom("a2"));
    stack().EndFrame();
    stack().StartNewFrame(second);
    stack().RegisterEvent(custom("b"));
    EXPECT_EQ(stack().Peek()->events.back()->ToString(), "Important custom function");
    stack().EndFrame();
    // CloseStack undoes whole frames from the top down, and each frame's events from last to
    // first: "b" from the second frame, then "a2" and "a1" from the first. "dropped" is absent,
    // since no frame was there to take it.
    stack().CloseStack();
    EXPECT_EQ(undone, (std::vector<std::string>{"b", "a2", "a1"}));
    EXPECT_EQ(stack().Count(), 0u);

    first->OpenInStack();
    second->OpenInStack();
    stack().ClearStack();
    EXPECT_EQ(stack().Count(), 0u);
    EXPECT_TRUE(first->isOpen) << "clearing undoes nothing";
    EXPECT_TRUE(second->isOpen);
}

TEST_F(UIStackTest, NestedOpeningEndsTheOuterFrame) {
    AnimateUI* outer = MakePanel("Outer", AnimType::Scale);
    AnimateUI* inner = MakePanel("Inner", AnimType::Scale);
    AnimateUI* late = MakePanel("Late", AnimType::Scale);
    game->Step();
    stack().StartNewFrame(outer);
    outer->OpenUI();
    // OpenInStack starts and ends a frame of its own, and one frame is under construction at a
    // time. The outer frame is therefore finished here with just its first event, and afterwards
    // no frame is being built.
    inner->OpenInStack();
    late->OpenUI();  // after the nested frame ended: not recorded anywhere
    // Nothing is under construction any more, so this call must change nothing: the count stays at
    // 2 rather than gaining an empty frame.
    stack().EndFrame();
    ASSERT_EQ(stack().Count(), 2u);
    EXPECT_EQ(Texts(*stack().frames[0]), (std::vector<std::string>{"OpenUI Outer"}));
    EXPECT_EQ(Texts(*stack().frames[1]), (std::vector<std::string>{"OpenUI Inner"}));
}

// A screen left by another way than its own back (the map, under a window opened over it)
// takes its frame out from under the newer one: what it opened closes, what it closed
// reopens, and the newer frame stays on top, still the back key's.
TEST_F(UIStackTest, UndoTakesAFrameOutFromUnderANewerOne) {
    AnimateUI* menu = MakePanel("Menu", AnimType::Scale);
    AnimateUI* screen = MakePanel("Screen", AnimType::Scale);
    AnimateUI* popup = MakePanel("Popup", AnimType::Scale);
    menu->soleCategory = screen->soleCategory = "main";
    game->Step();
    menu->OpenUI();
    screen->OpenInStack();
    popup->OpenInStack();
    ASSERT_EQ(stack().Count(), 2u);
    EXPECT_TRUE(stack().Holds(screen));

    // Undo looks the frame up by the panel that started it, not by position. Here it takes the
    // lower of two frames, closing Screen and reopening Menu, and leaves the popup's frame where
    // it was.
    EXPECT_TRUE(stack().Undo(screen));
    EXPECT_FALSE(screen->isOpen);
    EXPECT_TRUE(menu->isOpen) << "what the screen closed comes back";
    EXPECT_FALSE(stack().Holds(screen));
    ASSERT_EQ(stack().Count(), 1u);
    EXPECT_TRUE(popup->IsTopOfStack());
    EXPECT_FALSE(stack().Undo(screen)) << "nothing left to undo";
    EXPECT_TRUE(popup->isOpen);
}

TEST_F(UIStackTest, ClosedPanelIsNotReopenedWhileTheGameShutsDown) {
    AnimateUI* menu = MakePanel("Menu", AnimType::Scale);
    AnimateUI* shop = MakePanel("Shop", AnimType::Scale);
    menu->soleCategory = shop->soleCategory = "main";
    game->Step();
    menu->OpenUI();
    shop->OpenInStack();
    // The shop's frame holds the menu's closing and the shop's opening. During shutdown the undo
    // still closes the shop, but the step that would reopen the menu is skipped.
    Utils::SetShuttingDown(true);
    stack().CloseStack();
    EXPECT_FALSE(shop->isOpen);
    EXPECT_FALSE(menu->isOpen);
}

TEST_F(UIStackTest, DestroyedCallersFramesAreDropped) {
    AnimateUI* keep = MakePanel("Keep", AnimType::Scale);
    AnimateUI* gone = MakePanel("Gone", AnimType::Scale);
    game->Step();
    keep->OpenInStack();
    gone->OpenInStack();
    scene().Destroy(gone->gameObject());
    // This frame lets the removal take effect. Gone's frame was the newest, so Keep can be on top
    // only if that frame left with its panel.
    game->Step();
    ASSERT_EQ(stack().Count(), 1u) << "the frame no panel can go back on any more";
    EXPECT_TRUE(keep->IsTopOfStack());
}

TEST_F(UIStackTest, MapStandInGoesBackAndReturnsToTheGame) {
    auto* map = MakePanel<DummyBackUI>("Map", AnimType::None);
    int returns = 0;
    map->returnToGame = [&returns] { ++returns; };
    game->Step();
    map->OpenInStack();
    game->PressBack();
    EXPECT_FALSE(map->isOpen);
    EXPECT_EQ(stack().Count(), 0u);
    EXPECT_EQ(returns, 1);
    map->returnToGame = nullptr;
    map->OpenInStack();
    map->StackBack();  // no map to return to: only the frame goes
    EXPECT_EQ(stack().Count(), 0u);
}

// ---------------- the back key ----------------

// Two windows opened in the stack, created in either order (so updated in either order).
class BackKey : public UIStackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackKey, OnePressUndoesOneFrameHoweverManyPanelsListen) {
    const bool newestFirst = GetParam();
    AnimateUI* a = nullptr;
    AnimateUI* b = nullptr;
    // The creation order decides which window updates first. With the newest first, the shop
    // closes and the armory, updated later in the same frame, finds itself on top while the key
    // still counts as pressed; it must not take that press too.
    if (newestFirst) {
        b = MakePanel("Shop", AnimType::Scale);
        a = MakePanel("Armory", AnimType::Scale);
    } else {
        a = MakePanel("Armory", AnimType::Scale);
        b = MakePanel("Shop", AnimType::Scale);
    }
    game->Step();
    a->OpenInStack();
    b->OpenInStack();
    RunFor(0.35);
    game->PressBack();
    EXPECT_FALSE(b->isOpen);
    EXPECT_TRUE(a->isOpen) << "the press was taken by the newest window";
    game->PressBack();
    EXPECT_FALSE(a->isOpen);
    EXPECT_EQ(UIStack::Default().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(UIStack, BackKey, ::testing::Bool(), [](const auto& info) {
    return info.param ? "NewestFirst" : "OldestFirst";
});

TEST_F(UIStackTest, PanelsThatDoNotAllowBackIgnoreTheKey) {
    AnimateUI* tutorial = MakePanel("Tutorial", AnimType::Scale);
    tutorial->allowBack = false;
    game->Step();
    tutorial->OpenInStack();
    game->PressBack();
    EXPECT_TRUE(tutorial->isOpen);
    EXPECT_EQ(stack().Count(), 1u);
}

// ---------------- the exit dialog ----------------

void LoadContent() { InstallSourceContent(); }

// The game's window layer from content, over a store in a folder of its own.
class ExitDialog : public ::testing::Test {
protected:
    // Content goes in first because Boot instantiates the windows from it, and the screen size is
    // set before the canvas exists, so the taps are worked out for 540 by 960 pixels.
    ExitDialog() {
        LoadContent();
        ResetPanelState();
        Screen::SetSize(540, 960);
        Boot();
    }
    ~ExitDialog() override {
        game.reset();
        ResetPanelState();
    }
    void Boot() {
        // Boot doubles as a restart. The old game goes first, then the save handler's state is
        // reset, while the data folder stays the same, so a value found after a second Boot was
        // read from disk.
        game.reset();
        SaveHandler::ResetForTests();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            s.CreateObject("EventSystem")->AddComponent<EventSystem>();
            ContentLibrary::Get().Instantiate(s, "panels/windows", {}, {}, nullptr);
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
        GameObject* windows = game->scene().Find("Windows");
        ASSERT_TRUE(windows);
        listener =
            windows->transform().Find("GameExit")->gameObject()->GetComponent<DummyGameExitUI>();
        dialog =
            windows->transform().Find("ExitGame")->gameObject()->GetComponent<ExitGameDialog>();
        ASSERT_TRUE(listener);
        ASSERT_TRUE(dialog);
        ASSERT_EQ(listener->exitGame.Get(), dialog);
    }
    // The centre of a widget of the dialog, in screen pixels.
    Vector2 ScreenCentre(const std::string& path) {
        GameObject* g = dialog->transform().Find(path)->gameObject();
        auto* r = g->GetComponent<RectTransform>();
        Rect rect = r->rect();
        // The rect is in the widget's own space and its origin need not be the corner: x = -50
        // with width 100 has its centre at 0, x = 0 has it at 50. The point then goes from widget
        // to canvas, and from canvas to screen.
        Vector2 canvasPoint =
            r->toCanvas().Apply({rect.x + rect.width / 2, rect.y + rect.height / 2});
        return r->canvas()->CanvasToScreen(nullptr).Apply(canvasPoint);
    }
    void Open() {
        game->PressBack();
        game->RunFor(0.4);
        ASSERT_TRUE(dialog->isOpen);
        ASSERT_TRUE(dialog->FinishedAnimating());
    }

    FreshGameGlobals globals;
    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    DummyGameExitUI* listener = nullptr;
    ExitGameDialog* dialog = nullptr;
};

TEST_F(ExitDialog, BackOnAnEmptyStackAsksToQuitAndBackAgainCloses) {
    EXPECT_TRUE(listener->isOpen) << "the listener hears the back key from the start";
    EXPECT_FALSE(dialog->isOpen);
    Open();
    EXPECT_TRUE(dialog->IsTopOfStack());
    // Undoing the dialog's frame empties the stack during this very press. The listener offers to
    // quit on an empty stack, so it must treat the press as already used, or the dialog would
    // reopen at once.
    game->PressBack();
    EXPECT_FALSE(dialog->isOpen) << "and not asked again by the same press";
    EXPECT_EQ(UIStack::Default().Count(), 0u);
    game->RunFor(0.4);
    Open();
    game->Tap(ScreenCentre("Window/Buttons/Cancel"));
    EXPECT_FALSE(dialog->isOpen) << "No closes it";
    EXPECT_EQ(UIStack::Default().Count(), 0u);
    EXPECT_FALSE(game->engine().hasQuit());
}

TEST_F(ExitDialog, BackBelongsToWhatIsOpenWhenTheStackIsNotEmptyOrConsentShows) {
    GameObject* windows = game->scene().Find("Windows");
    auto make = [&](const char* name, const char* category) {
        GameObject* g = game->scene().CreateObject(name, windows);
        g->AddComponent<RectTransform>();
        auto* p = g->AddComponent<AnimateUI>();
        p->soleCategory = category;
        return p;
    };
    AnimateUI* options = make("Options", "");
    AnimateUI* consent = make("Consent", "gdpr");
    consent->allowBack = false;
    game->Step();
    options->OpenInStack();
    game->PressBack();
    EXPECT_FALSE(options->isOpen);
    EXPECT_FALSE(dialog->isOpen) << "the press closed the options window, nothing more";
    // The consent panel opens outside the stack, so the stack is empty and it is the open panel
    // itself that must hold the offer back. The last press, after the panel closes, shows that
    // nothing else was in the way.
    consent->OpenUI();
    game->PressBack();
    EXPECT_FALSE(dialog->isOpen) << "no offer to quit over the consent screen";
    consent->CloseUI();
    game->PressBack();
    EXPECT_TRUE(dialog->isOpen);
}

TEST_F(ExitDialog, YesQuitsThroughTheNormalQuitSoTheSaveIsWritten) {
    Open();
    SaveHandler::SetInt("exit_probe", 7, false);
    game->Tap(ScreenCentre("Window/Buttons/Confirm"));
    EXPECT_TRUE(game->engine().hasQuit());
    EXPECT_TRUE(Utils::IsShuttingDown()) << "every component heard the quit";
    Boot();
    // The fallback is 0, so a quit that skipped the save would read 0 here instead of 7.
    EXPECT_EQ(SaveHandler::GetSavedInt("exit_probe", 0), 7);
}

}  // namespace
}  // namespace km::test
