// Animated panels: every animation type half-way open, half-way closed and at rest; sole
// categories keeping one panel open; the lock that swallows taps until a panel is fully open;
// queue events that end a fixed time after their panel closes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PanelWorld.h"
#include "core/EventQueue.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "presentation/UIPulse.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

using AnimateUITest = PanelWorld;

// ---------------- animation types ----------------

// The panel is 200 x 100; half-way, a slide is 100 (across) or 50 (up or down) away.
struct TypeCase {
    // Becomes the last part of the test's name, so it has to differ from row to row and hold just
    // letters, digits or underscores, the characters gtest takes in a test name.
    const char* name;
    AnimType type;
    Vector3 halfScale;
    Vector2 halfOpening;  // the slide while opening, half-way
    Vector2 halfClosing;  // the slide while closing, half-way
    float halfAlpha;      // the graphic's alpha half-way (the open alpha is 0.6)
    bool staysActive;     // when fully closed
};

// Each row runs as a test of its own. Empty slide braces mean the panel stays in place. The alpha
// column is 1 except for AlphaFade, where the open alpha of 0.6 times an openness of 0.5 gives
// 0.3. The two Swipe rows are the ones whose opening and closing slides differ in sign, which is
// why the table needs two slide columns.
const TypeCase kTypes[] = {
    {"Scale", AnimType::Scale, {0.5f, 0.5f, 0.5f}, {}, {}, 1, false},
    {"ScaleX", AnimType::ScaleX, {0.5f, 1, 1}, {}, {}, 1, false},
    {"ScaleY", AnimType::ScaleY, {1, 0.5f, 1}, {}, {}, 1, false},
    {"HideLeft", AnimType::HideLeft, {1, 1, 1}, {-100, 0}, {-100, 0}, 1, false},
    {"HideRight", AnimType::HideRight, {1, 1, 1}, {100, 0}, {100, 0}, 1, false},
    {"HideTop", AnimType::HideTop, {1, 1, 1}, {0, 50}, {0, 50}, 1, false},
    {"HideBottom", AnimType::HideBottom, {1, 1, 1}, {0, -50}, {0, -50}, 1, false},
    {"AlphaFade", AnimType::AlphaFade, {1, 1, 1}, {}, {}, 0.3f, true},
    {"None", AnimType::None, {1, 1, 1}, {}, {}, 1, true},
    // Enters from the left, leaves to the right.
    {"SwipeHorizontalRight",
     AnimType::SwipeHorizontalRight,
     {1, 1, 1},
     {-100, 0},
     {100, 0},
     1,
     false},
    // Enters from the right, leaves to the left.
    {"SwipeHorizontalLeft",
     AnimType::SwipeHorizontalLeft,
     {1, 1, 1},
     {100, 0},
     {-100, 0},
     1,
     false},
};

// Joins the panel world with the table rows. A test has to fill restMin and restMax before it
// calls ExpectLook, because slides and sizes are measured against them.
class AnimationTypes : public PanelWorld, public ::testing::WithParamInterface<TypeCase> {
protected:
    // Reads the slide from the lower corner and then checks that the size is unchanged, which
    // proves the upper corner moved by the same amount. For HideLeft half-way, offsetMin.x is 100
    // below its rest value, and the width still has to be 200, so offsetMax.x is 100 lower too.
    // The `when` text tells which moment of the test failed.
    void ExpectLook(AnimateUI* p, Vector3 scale, Vector2 slide, float alpha, const char* when) {
        auto* r = p->GetComponent<RectTransform>();
        Vector3 s = p->transform().localScale();
        EXPECT_NEAR(s.x, scale.x, 1e-3) << when;
        EXPECT_NEAR(s.y, scale.y, 1e-3) << when;
        EXPECT_NEAR(s.z, scale.z, 1e-3) << when;
        Vector2 moved = r->offsetMin() - restMin;
        EXPECT_NEAR(moved.x, slide.x, 0.05) << when;
        EXPECT_NEAR(moved.y, slide.y, 0.05) << when;
        Vector2 size = r->offsetMax() - r->offsetMin(), rest = restMax - restMin;
        EXPECT_NEAR(size.x, rest.x, 0.01) << when << ": the size stays";
        EXPECT_NEAR(size.y, rest.y, 0.01) << when << ": the size stays";
        EXPECT_NEAR(p->GetComponent<Image>()->color().a, alpha, 1e-3) << when;
    }
    // The panel's corners at rest, as offsets. They are read before the first Step, while the
    // panel still lies where MakePanel put it; after that a closed sliding panel may already be
    // put away.
    Vector2 restMin, restMax;
};

TEST_P(AnimationTypes, OpenAndCloseShowTheOpennessAndClosedPanelsRestAsTheirTypeSays) {
    const TypeCase& c = GetParam();
    AnimateUI* p = MakePanel("Panel", c.type);
    // Set for every row, though the AlphaFade row alone expects it to show. The others expect an
    // alpha of 1 when open, so they also prove that a scaling or sliding panel leaves the
    // graphic's colour alone.
    p->alphaFadeAlpha = 0.6f;
    auto* r = p->GetComponent<RectTransform>();
    restMin = r->offsetMin();
    restMax = r->offsetMax();
    game->Step();
    EXPECT_EQ(p->gameObject()->activeSelf(), c.staysActive) << "closed from the start";

    p->OpenUI();
    EXPECT_TRUE(p->isOpen) << "the logical state changes at once";
    EXPECT_TRUE(p->gameObject()->activeSelf());
    RunFor(0.15);
    ExpectLook(p, c.halfScale, c.halfOpening, c.halfAlpha, "half-way open");
    EXPECT_FALSE(p->FinishedAnimating());
    RunFor(0.2);
    ExpectLook(p, {1, 1, 1}, {}, c.type == AnimType::AlphaFade ? 0.6f : 1.0f, "open");
    EXPECT_TRUE(p->FinishedAnimating());

    p->CloseUI();
    EXPECT_FALSE(p->isOpen);
    RunFor(0.15);
    ExpectLook(p, c.halfScale, c.halfClosing, c.halfAlpha, "half-way closed");
    RunFor(0.2);
    EXPECT_TRUE(p->FinishedAnimating());
    EXPECT_EQ(p->gameObject()->activeSelf(), c.staysActive) << "fully closed";
    // This type stays active when closed, so being inactive cannot keep it from catching taps; its
    // raycastTarget has to be switched off instead. The alpha is compared exactly, since a closed
    // panel has to end on zero and not merely near it.
    if (c.type == AnimType::AlphaFade) {
        EXPECT_EQ(p->GetComponent<Image>()->color().a, 0.0f);
        EXPECT_FALSE(p->GetComponent<Image>()->raycastTarget()) << "a faded panel takes no taps";
    }
    if (p->IsOffsetAnimation()) {
        // Put away at the end of its slide; reopening brings it back to where layout put it.
        p->OpenUI();
        RunFor(0.35);
        EXPECT_NEAR(r->offsetMin().x, restMin.x, 0.01);
        EXPECT_NEAR(r->offsetMin().y, restMin.y, 0.01);
        EXPECT_NEAR(r->offsetMax().x, restMax.x, 0.01);
        EXPECT_NEAR(r->offsetMax().y, restMax.y, 0.01);
    }
}

// The generator replaces gtest's running index with the row's name, so a failure reads as HideLeft
// and not as 3, and one animation type can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(AnimateUI, AnimationTypes, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// The shared 0.3 s times a multiplier of 2 gives 0.6 s, so 0.3 s is half-way and the second 0.3 s
// reaches the end.
TEST_F(AnimateUITest, AnimationLengthIsTheSharedTimeTimesThePanelsMultiplierInRealTime) {
    AnimateUI* p = MakePanel("Slow", AnimType::Scale);
    p->animationTimeMultipler = 2;
    game->Step();
    // On game time, 0.3 s at this scale would count as 0.003 s, and the openness would be about
    // 0.005 and not 0.5. The check below therefore fails if the animation ever moves over to
    // scaled time.
    Time::SetTimeScale(0.01f);  // a paused battle does not slow the windows
    p->OpenUI();
    RunFor(0.3);
    EXPECT_NEAR(p->Openness(), 0.5f, 1e-3);
    RunFor(0.3);
    EXPECT_TRUE(p->FinishedAnimating());
}

// Covers three calls that have to change nothing: closing a panel that is closed, opening one that
// is half-way open, and opening it again while the stack records.
TEST_F(AnimateUITest, OpeningAnOpenPanelOrClosingAClosedOneChangesNothing) {
    AnimateUI* p = MakePanel("Panel", AnimType::Scale);
    p->CloseUI();  // before its first update: runs that update, then finds it closed
    EXPECT_TRUE(p->isInitialized);
    EXPECT_FALSE(p->isOpen);
    p->OpenUI();
    RunFor(0.15);
    const float half = p->Openness();
    p->OpenUI();
    EXPECT_NEAR(p->Openness(), half, 1e-4) << "the running animation is not restarted";
    // Gives the stack a fresh frame into which an opening would be recorded, so an empty event
    // list proves that the repeated OpenUI left no trace. UIStack::Default() is shared, so the
    // frame is ended again below.
    UIStack::Default().StartNewFrame(p);
    p->OpenUI();
    EXPECT_TRUE(UIStack::Default().Peek()->events.empty()) << "and nothing is recorded";
    UIStack::Default().EndFrame();
}

// One Step is far shorter than the 0.3 s animation, so a finished state and a scale of exactly 1
// show that a panel marked startOpen skips its opening animation and begins at the end of it.
TEST_F(AnimateUITest, StartOpenPanelIsOpenFromItsFirstUpdate) {
    AnimateUI* p = MakePanel("Open", AnimType::Scale);
    p->startOpen = true;
    game->Step();
    EXPECT_TRUE(p->isOpen);
    EXPECT_TRUE(p->FinishedAnimating());
    EXPECT_EQ(p->transform().localScale().x, 1.0f);
    EXPECT_FALSE(p->lockGraphic.Get()) << "never locked, so no lock was made";
}

// The panel starts open so that CloseUI has something to close. The button goes off with the
// finished close, but comes back within OpenUI itself: the last check runs without a frame in
// between, so a reopened panel's button works at once.
TEST_F(AnimateUITest, ClosedPanelDisablesItsOwnButtonAndReopeningEnablesIt) {
    AnimateUI* p = MakePanel("Buy", AnimType::Scale);
    auto* button = p->gameObject()->AddComponent<Button>();
    p->disableButtonWhenClosed = true;
    p->startOpen = true;
    game->Step();
    EXPECT_TRUE(p->HasButton());
    p->CloseUI();
    RunFor(0.35);
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_FALSE(button->enabled());
    p->OpenUI();
    EXPECT_TRUE(button->enabled());
}

// With a CanvasGroup on the panel, the fade goes to the group and the panel's own image keeps its
// full alpha. Fading both would multiply the two, so half-way the image would look 0.25 opaque and
// not 0.5. The button spans 220 to 320 by 430 to 530, so the tap at (270, 480) hits its centre.
TEST_F(AnimateUITest, FadingPanelWithAGroupFadesItsChildrenAndStopsTheirTaps) {
    AnimateUI* p = MakePanel("Shop", AnimType::AlphaFade, {0, 0, 540, 960});
    auto* group = p->gameObject()->AddComponent<CanvasGroup>();
    int taps = 0;
    MakeButton("Buy", {220, 430, 100, 100}, taps, p->gameObject());
    game->Step();
    EXPECT_EQ(group->alpha(), 0.0f);
    game->Tap({270, 480});
    EXPECT_EQ(taps, 0) << "a faded-out panel's children take no taps";
    p->OpenUI();
    RunFor(0.15);
    EXPECT_NEAR(group->alpha(), 0.5f, 1e-3);
    EXPECT_EQ(p->GetComponent<Image>()->color().a, 1.0f) << "faded once, by the group";
    RunFor(0.2);
    game->Tap({270, 480});
    EXPECT_EQ(taps, 1);
}

// ---------------- sole categories ----------------

TEST_F(AnimateUITest, OpeningAPanelOfASoleCategoryClosesTheOneOpenThere) {
    // Two panels share a category and a third has another. openSoles maps a category to its open
    // panel, and opening b closes a on the way. The entry has to name b afterwards, so a's closing
    // must not leave the category empty once b has taken it. Closing b then frees "main" and
    // leaves "side" as it was.
    AnimateUI* a = MakePanel("Armory", AnimType::Scale);
    AnimateUI* b = MakePanel("Shop", AnimType::Scale);
    AnimateUI* other = MakePanel("Options", AnimType::Scale);
    a->soleCategory = b->soleCategory = "main";
    other->soleCategory = "side";
    game->Step();
    a->OpenUI();
    other->OpenUI();
    EXPECT_TRUE(AnimateUI::IsSoleOpen("main"));
    EXPECT_EQ(AnimateUI::openSoles["main"].Get(), a);
    b->OpenUI();
    EXPECT_FALSE(a->isOpen);
    EXPECT_TRUE(b->isOpen);
    EXPECT_EQ(AnimateUI::openSoles["main"].Get(), b);
    EXPECT_TRUE(other->isOpen) << "another category is left alone";
    b->CloseUI();
    EXPECT_FALSE(AnimateUI::IsSoleOpen("main"));
    EXPECT_TRUE(AnimateUI::IsSoleOpen("side"));
    AnimateUI::CloseSole("", false);  // the empty category is no category
    EXPECT_TRUE(other->isOpen);
}

// Both panels open within the same Step, so the category rule has to hold for startOpen as it does
// for OpenUI. The logical state is checked straight after that frame: the loser counts as closed
// without any wait for a closing animation.
TEST_F(AnimateUITest, TwoStartOpenPanelsOfOneCategoryLeaveTheLaterOpen) {
    AnimateUI* a = MakePanel("First", AnimType::Scale);
    AnimateUI* b = MakePanel("Second", AnimType::Scale);
    a->soleCategory = b->soleCategory = "main";
    a->startOpen = b->startOpen = true;
    game->Step();
    EXPECT_FALSE(a->isOpen);
    EXPECT_TRUE(b->isOpen);
    EXPECT_EQ(AnimateUI::openSoles["main"].Get(), b);
}

// A window that refuses to close (a reward screen waiting for its claim).
class StubbornPanel : public AnimateUI {
public:
    // Leaves out the base class's CloseUI, so isOpen stays true and the category stays taken
    // however often it is asked to close. The count shows how many times it was asked.
    void CloseUI() override { ++attempts; }
    int attempts = 0;
};

// Closing a category repeats while a panel is still open there, so a panel that refuses would hold
// it in the loop for good. The limit of ten ends the call, with the panel left open and a line in
// the log.
TEST_F(AnimateUITest, ClosingACategoryGivesUpAfterTenAttemptsWithALogLine) {
    auto* stubborn = MakePanel<StubbornPanel>("Reward", AnimType::Scale);
    stubborn->soleCategory = "main";
    game->Step();
    stubborn->OpenUI();
    // Has to exist before CloseSole runs, since the line is logged within that call.
    LogCapture log;
    AnimateUI::CloseSole("main", false);
    EXPECT_EQ(stubborn->attempts, 10);
    EXPECT_TRUE(log.Contains("Probable CloseUI loop.")) << ::testing::PrintToString(log.lines());
}

// The panel goes while it is open and without a CloseUI, so nothing clears the category by the
// usual way. A dead panel must not count as the open one. The Step after Destroy lets the
// destruction take effect before the check.
TEST_F(AnimateUITest, DestroyedPanelLeavesItsCategoryFree) {
    AnimateUI* a = MakePanel("Armory", AnimType::Scale);
    a->soleCategory = "main";
    game->Step();
    a->OpenUI();
    scene().Destroy(a->gameObject());
    game->Step();
    EXPECT_FALSE(AnimateUI::IsSoleOpen("main"));
}

// ---------------- the lock ----------------

TEST_F(AnimateUITest, LockSwallowsTapsUntilThePanelIsFullyOpen) {
    // The window spans 70 to 470 by 280 to 680, and the button's place is counted from the window:
    // 70 + 150 = 220 across and 280 + 150 = 430 up, 100 each way. Its centre is (270, 480), the
    // point tapped throughout the test.
    AnimateUI* p = MakePanel("Window", AnimType::Scale, {70, 280, 400, 400});
    int taps = 0;
    MakeButton("Buy", {150, 150, 100, 100}, taps, p->gameObject());  // the window's centre
    game->Step();
    p->OpenUI();
    game->Step();
    // An assertion and not an expectation, because the lines below go through this reference and
    // would crash on an empty one.
    ASSERT_TRUE(p->lockGraphic.Get());
    EXPECT_TRUE(p->lockGraphic->gameObject()->activeSelf());
    EXPECT_EQ(p->lockGraphic->gameObject()->name(), "lock");
    game->Tap({270, 480});  // two frames, still well inside the 0.3 s opening
    EXPECT_FALSE(p->FinishedAnimating());
    EXPECT_EQ(taps, 0) << "taps during the opening go to the lock";
    RunFor(0.3);
    EXPECT_FALSE(p->lockGraphic->gameObject()->activeSelf());
    game->Tap({270, 480});
    EXPECT_EQ(taps, 1);

    p->CloseUI();
    game->Step();
    EXPECT_TRUE(p->lockGraphic->gameObject()->activeSelf()) << "closing locks it again";
    game->Tap({270, 480});
    EXPECT_EQ(taps, 1);
    // By now the lock has been used for an opening and for a closing. Each comparison adds 1 for a
    // child of that name, so a lock made anew for each use would give 2.
    int locks = 0;
    for (GameObject* child : p->gameObject()->children()) locks += child->name() == "lock";
    EXPECT_EQ(locks, 1) << "made once, then only shown and hidden";
}

// The row is 400 wide and shares its width equally: two children get 200 each. If the lock counted
// as a third child, each would shrink to about 133 while the panel moves and jump back afterwards.
// The check runs at 0.1 s, inside the 0.3 s opening, while the lock is still shown.
TEST_F(AnimateUITest, LockTakesNoPlaceInAPanelThatArrangesItsChildren) {
    AnimateUI* p = MakePanel("Tabs", AnimType::HideBottom, {70, 280, 400, 100});
    auto* row = p->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->SetChildForceExpand(true, true);
    row->SetChildControlSize(true, true);
    GameObject* tab = scene().CreateObject("Tab", p->gameObject());
    tab->AddComponent<RectTransform>();
    scene().CreateObject("Other", p->gameObject())->AddComponent<RectTransform>();
    game->Step();
    p->OpenUI();
    RunFor(0.1);
    ASSERT_TRUE(p->lockGraphic.Get() && p->lockGraphic->gameObject()->activeSelf());
    EXPECT_NEAR(tab->GetComponent<RectTransform>()->rect().width, 200, 0.01)
        << "two tabs share the row while the lock covers it";
}

// The veil covers the whole 540 x 960 screen and is made after the button, so it lies on top. As
// an AlphaFade panel it stays active when closed, so both its own graphic and its lock have to let
// taps pass. The count goes 1, still 1 under the open veil, then 2.
TEST_F(AnimateUITest, FadedOutOverlayLetsTapsThroughToWhatLiesUnderIt) {
    int taps = 0;
    MakeButton("Shop", {220, 430, 100, 100}, taps);
    AnimateUI* veil = MakePanel("Veil", AnimType::AlphaFade, {0, 0, 540, 960});
    game->Step();
    game->Tap({270, 480});
    EXPECT_EQ(taps, 1) << "a closed fading panel catches nothing, its lock included";
    veil->OpenUI();
    RunFor(0.35);
    game->Tap({270, 480});
    EXPECT_EQ(taps, 1) << "the open veil covers the button";
    veil->CloseUI();
    RunFor(0.35);
    game->Tap({270, 480});
    EXPECT_EQ(taps, 2);
}

// ---------------- queue events ----------------

TEST_F(AnimateUITest, QueueMovesOnAFixedTimeAfterThePanelCloses) {
    // The event ends 0.3 s after CloseUI, whatever the panel's own speed. With a multiplier of 3
    // the first panel needs 0.9 s to close, so at 0.35 s the second is already opening while the
    // first is still on its way out. Count includes the running event: 2 while the first has not
    // ended, 1 while the second runs, then 0.
    AnimateUI* levelUp = MakePanel("LevelUp", AnimType::Scale);
    AnimateUI* waveWin = MakePanel("WaveWin", AnimType::Scale);
    levelUp->animationTimeMultipler = 3;  // its own animation is slower; the queue's delay is not
    game->Step();
    EventQueue queue;
    levelUp->OpenAsQueueEvent(queue);
    waveWin->OpenAsQueueEvent(queue);
    EXPECT_TRUE(levelUp->isOpen);
    EXPECT_TRUE(levelUp->IsTopOfStack()) << "opened in the stack";
    EXPECT_TRUE(levelUp->openedByEvent);
    EXPECT_FALSE(waveWin->isOpen);
    // Well past the 0.9 s the opening takes, so it is the close that ends an event and not the end
    // of the opening.
    RunFor(2);
    EXPECT_FALSE(waveWin->isOpen) << "the running event lasts while its panel is open";

    levelUp->CloseUI();
    EXPECT_FALSE(levelUp->openedByEvent);
    RunFor(0.25);
    EXPECT_FALSE(waveWin->isOpen);
    EXPECT_EQ(queue.Count(), 2u);
    RunFor(0.1);
    EXPECT_TRUE(waveWin->isOpen) << "0.3 s after the close";
    EXPECT_FALSE(levelUp->FinishedAnimating()) << "while the first is still closing";
    EXPECT_EQ(queue.Count(), 1u);
    waveWin->CloseUI();
    RunFor(0.35);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.eventRunning());
}

// One panel is lost while its event waits and one while its event runs. The queue has to skip the
// first and end the second by itself, or the last panel would stay stuck behind them. The wait of
// 0.1 s is shorter than the 0.3 s that follows a normal close, so a dead panel earns no such
// delay.
TEST_F(AnimateUITest, QueueMovesOnWhenItsPanelIsDestroyedBeforeOrDuringItsTurn) {
    AnimateUI* first = MakePanel("First", AnimType::Scale);
    AnimateUI* gone = MakePanel("Gone", AnimType::Scale);
    AnimateUI* last = MakePanel("Last", AnimType::Scale);
    game->Step();
    EventQueue queue;
    first->OpenAsQueueEvent(queue);
    gone->OpenAsQueueEvent(queue);
    last->OpenAsQueueEvent(queue);
    scene().Destroy(gone->gameObject());
    scene().Destroy(first->gameObject());  // open, its close never comes
    RunFor(0.1);
    EXPECT_TRUE(last->isOpen);
    EXPECT_EQ(queue.Count(), 1u);
}

// ---------------- pulse ----------------

TEST_F(AnimateUITest, PulseSwingsThroughACycleRestsAndFinishesItsCycleWhenStopped) {
    GameObject* g = scene().CreateObject("Hint");
    g->transform().SetPosition({5, 5, 0});
    // Kept inactive while the component is added and its fields are filled, so that the pulse
    // first runs with its settings and the object's position of (5, 5) in place.
    g->SetActive(false);
    auto* pulse = g->AddComponent<UIPulse>();
    pulse->period = 1;
    pulse->interval = 0.5f;
    pulse->minScale = 1;
    // With these numbers the top of the swing is a scale of 2 and a height of 5 + 10 = 15, and the
    // bottom is a scale of 1 and a height of 5.
    pulse->maxScale = 2;
    pulse->offsetWhenMax = {0, 10, 0};
    pulse->shallPulse = true;
    g->SetActive(true);
    auto scale = [g] { return g->transform().localScale().x; };
    auto height = [g] { return g->transform().position().y; };

    game->Step();  // the first frame only counts the rest down
    EXPECT_EQ(scale(), 1.0f);
    RunFor(0.5);  // half a cycle: the top of the swing
    EXPECT_NEAR(scale(), 2.0f, 1e-3);
    EXPECT_NEAR(height(), 15.0f, 1e-3);
    EXPECT_TRUE(pulse->inPulse);
    // The clock now stands near 1.05 s, so the 1 s cycle has ended and the 0.5 s rest runs until
    // about 1.5 s. The next check falls at 1.35 s, still in the rest, and the one after it at 1.85
    // s, about a third into the second cycle.
    RunFor(0.55);  // the cycle is over: back at the bottom, resting
    EXPECT_NEAR(scale(), 1.0f, 1e-3);
    EXPECT_NEAR(height(), 5.0f, 1e-3) << "the offset never drags the object away";
    RunFor(0.3);
    EXPECT_NEAR(scale(), 1.0f, 1e-3) << "still resting";

    RunFor(0.5);  // into the next cycle
    EXPECT_GT(scale(), 1.2f);
    // Withdraws the wish in mid-cycle. The cycle has some 0.65 s left, so inPulse has to hold for
    // the next frame and be gone after a further second.
    pulse->shallPulse = false;
    game->Step();
    EXPECT_TRUE(pulse->inPulse) << "a running cycle is not cut short";
    RunFor(1);
    EXPECT_FALSE(pulse->inPulse);
    EXPECT_NEAR(scale(), 1.0f, 1e-3);
    // Longer than a rest and a full cycle together (1.5 s). Had the pulse gone on, this moment
    // would fall about 0.35 s into a cycle, with the scale well above 1.
    RunFor(2);
    EXPECT_NEAR(scale(), 1.0f, 1e-3) << "no new cycle without a wish";
    EXPECT_NEAR(height(), 5.0f, 1e-3);
}

}  // namespace
}  // namespace km::test
