// Scroll views and pagers driven the way a player's finger and wheel drive them: through
// Input, the event system and real time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Pager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace km {
namespace {

// A 1080 x 1920 screen with an overlay canvas at scale 1, so canvas units are pixels, and a
// view whose bottom-left corner is at pixel (100, 100).
class ScrollFixture : public ::testing::Test {
protected:
    ScrollFixture() {
        Screen::SetSize(1080, 1920);
        Input::SetDragThreshold(10);
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    ~ScrollFixture() override { Time::SetTimeScale(1); }
    Scene& scene() { return game.scene(); }
    // A masked view of the given size with a content rectangle inside it.
    template <class View>
    View* MakeView(Vector2 size, RectTransform*& content) {
        GameObject* v = scene().CreateObject("View", canvas);
        v->AddComponent<RectTransform>()->Place({0, 0}, {100, 100}, size, {0, 0});
        v->AddComponent<Image>();
        v->AddComponent<RectMask>();
        auto* view = v->AddComponent<View>();
        GameObject* c = scene().CreateObject("Content", v);
        content = c->AddComponent<RectTransform>();
        view->SetContent(content);
        return view;
    }
    void Hold(int frames, Vector2 at, int id = 0) {
        for (int i = 0; i < frames; ++i) {
            Input::PointerMove(id, at);
            game.Step();
        }
    }
    // A drag that stops before letting go, so nothing slides on after it.
    void DragAndStop(Vector2 from, Vector2 to, int frames) {
        game.Drag(from, to, frames, 0, false);
        Hold(10, to);
        Input::PointerUp(0, to);
        game.Step();
    }
    HeadlessGame game{{}};
    GameObject* canvas;
};

// A vertical list 2000 units long in a 400 x 600 view, anchored at the top: its anchored y
// runs from 0 (top shown) to 1400 (bottom shown). One button near the top.
class ScrollViews : public ScrollFixture {
protected:
    ScrollViews() {
        view = MakeView<ScrollRect>({400, 600}, content);
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetOffsets({0, -2000}, {0, 0});
        GameObject* b = scene().CreateObject("Item", content->gameObject());
        b->AddComponent<RectTransform>()->Place({0, 1}, {50, -100}, {300, 80}, {0, 0});
        b->AddComponent<Image>();
        item = b->AddComponent<Button>();
        item->onClick.AddListener([this] { ++clicks; });
        game.Step();
    }
    float y() const { return content->anchoredPosition().y; }
    ScrollRect* view;
    RectTransform* content;
    Button* item;
    int clicks = 0;
};

TEST_F(ScrollViews, TheContentFollowsTheFingerAndAButtonInsideClicksOnlyOnATap) {
    game.Tap({200, 620});  // on the item (pixels 150..450 x 600..680)
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(y(), 0) << "a tap does not scroll";
    game.Drag({200, 620}, {200, 920}, 5, 0, false);
    EXPECT_FLOAT_EQ(y(), 300) << "every pixel the finger moved, none lost to the drag threshold";
    EXPECT_TRUE(view->isDragging());
    Hold(10, {200, 920});
    Input::PointerUp(0, {200, 920});
    game.Step();
    EXPECT_EQ(clicks, 1) << "a drag that started on the button is no click";
    EXPECT_FALSE(view->isDragging());
    game.Step(30);
    EXPECT_FLOAT_EQ(y(), 300) << "a finger that stopped before letting go throws nothing";
}

TEST_F(ScrollViews, InertiaSlidesOnRealTimeAndStopsWithinItsLimits) {
    Time::SetTimeScale(0.01f);             // a paused battle must not freeze the list
    game.Drag({300, 300}, {300, 420}, 4);  // 30 pixels a frame: 1800 units a second
    float released = y(), speed = view->velocity().y;
    EXPECT_NEAR(speed, 1800 * std::pow(0.135f, 1 / 60.0f), 1)
        << "the finger's speed, less one frame of slowing";
    // The speed decays to 0.135 of itself each second: it covers v / ln(1 / 0.135) and falls
    // below one unit a second within ln(v) / ln(1 / 0.135) = 3.7 s.
    game.RunFor(3.8);
    EXPECT_EQ(view->velocity().y, 0) << "at rest within the time the deceleration allows";
    float slide = speed / std::log(1 / 0.135f);
    EXPECT_NEAR(y() - released, slide, slide * 0.03f);
    float stopped = y();
    game.Step(30);
    EXPECT_FLOAT_EQ(y(), stopped) << "and stays at rest";

    game.Drag({300, 300}, {300, 600}, 3);  // a hard flick towards the end
    float highest = y();
    for (int i = 0; i < 300; ++i) {
        game.Step();
        highest = std::max(highest, y());
    }
    EXPECT_FLOAT_EQ(y(), 1400) << "it ends exactly at the end";
    EXPECT_LT(highest, 1400 + 600) << "never further than one view past it";
    EXPECT_EQ(view->velocity().y, 0);
}

TEST_F(ScrollViews, WithoutInertiaTheContentStopsWithTheFinger) {
    view->inertia = false;
    game.Drag({300, 300}, {300, 420}, 4);
    float released = y();
    game.Step(30);
    EXPECT_FLOAT_EQ(y(), released);
    EXPECT_EQ(view->velocity().y, 0);
}

TEST_F(ScrollViews, ATouchStopsASlidingList) {
    game.Drag({300, 300}, {300, 420}, 4);
    game.Step(5);
    ASSERT_GT(view->velocity().y, 100);
    Input::PointerDown(0, {300, 300});
    game.Step();
    float held = y();
    game.Step(10);
    EXPECT_EQ(view->velocity().y, 0);
    EXPECT_FLOAT_EQ(y(), held);
    Input::PointerUp(0, {300, 300});
    game.Step();
}

TEST_F(ScrollViews, TheWheelScrollsByNotchesAndStopsAtTheEdges) {
    game.Wheel({300, 300}, {0, -2});  // towards the player: further down the list
    EXPECT_FLOAT_EQ(y(), 2 * view->scrollSensitivity);
    game.Wheel({300, 300}, {0, 5});
    EXPECT_FLOAT_EQ(y(), 0) << "no bounce past the top";
    game.Step(20);
    EXPECT_FLOAT_EQ(y(), 0);
    game.Wheel({800, 300}, {0, -2});
    EXPECT_FLOAT_EQ(y(), 0) << "the wheel beside the view leaves it alone";
}

TEST_F(ScrollViews, TheNormalisedPositionReadsWritesAndReports) {
    std::vector<float> heard;
    view->onValueChanged.AddListener([&](Vector2 v) { heard.push_back(v.y); });
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 1) << "1 shows the top";
    view->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(y(), 1400);
    view->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(y(), 1050);
    game.Step();
    EXPECT_EQ(heard, std::vector<float>{0.25f}) << "once per frame that moved";
    game.Step(5);
    EXPECT_EQ(heard.size(), 1u) << "and not while still";
    game.Drag({300, 300}, {300, 370}, 7);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.back(), view->verticalNormalizedPosition(), 1e-5);
    EXPECT_GT(heard.size(), 3u) << "drags report as they go";
}

TEST_F(ScrollViews, ShortContentStaysWhereItsPivotPutsIt) {
    content->SetOffsets({0, -300}, {0, 0});  // shorter than the view
    game.Step();
    game.Drag({300, 300}, {300, 500}, 4);
    game.RunFor(1.5);
    EXPECT_FLOAT_EQ(y(), 0) << "pinned to the top";
    EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0);
}

// Pulled 300 units down past the top and held still before letting go.
struct EdgeCase {
    const char* name;
    ScrollMovement movement;
    float heldMin, heldMax;  // where the content is while held
    float after;             // where it is a second after the release
};

class ScrollEdges : public ScrollViews, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ScrollEdges, PullingPastTheTop) {
    const EdgeCase& c = GetParam();
    view->movementType = c.movement;
    game.Drag({300, 650}, {300, 350}, 6, 0, false);
    Hold(10, {300, 350});
    EXPECT_GE(y(), c.heldMin);
    EXPECT_LE(y(), c.heldMax);
    Input::PointerUp(0, {300, 350});
    game.Step();
    game.RunFor(1);
    EXPECT_NEAR(y(), c.after, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(ScrollViews, ScrollEdges,
                         ::testing::Values(
                             // The rubber band: resisting, so less than the pull, but visibly
                             // beyond; it springs back to the edge well within the second.
                             EdgeCase{"Elastic", ScrollMovement::Elastic, -200, -50, 0},
                             EdgeCase{"Clamped", ScrollMovement::Clamped, 0, 0, 0},
                             EdgeCase{"Unrestricted", ScrollMovement::Unrestricted, -300, -300,
                                      -300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViews, AnElasticEdgeReturnsWithinABoundedTime) {
    game.Drag({300, 690}, {300, 110}, 6, 0, false);
    Hold(10, {300, 110});
    ASSERT_LT(y(), -100);
    Input::PointerUp(0, {300, 110});
    game.Step();
    double t = 0;
    while (y() != 0 && t < 5) {
        game.Step();
        t += 1.0 / 60;
    }
    EXPECT_LE(t, 10 * view->elasticity) << "at the edge again within ten spring times";
    game.Step(30);
    EXPECT_FLOAT_EQ(y(), 0) << "and no overshoot past it";
}

// Four pages of 400 x 300 side by side in a 400 x 300 view: page i is centred when the
// content's anchored x is -400 i.
class Pagers : public ScrollFixture {
protected:
    Pagers() {
        pager = MakeView<Pager>({400, 300}, content);
        pager->horizontal = true;
        pager->vertical = false;
        content->SetAnchors({0, 0}, {0, 1});
        content->SetPivot({0, 0.5f});
        content->SetOffsets({0, 0}, {1600, 0});
        for (int i = 0; i < 4; ++i) {
            GameObject* p = scene().CreateObject("Page" + std::to_string(i), content->gameObject());
            auto* rt = p->AddComponent<RectTransform>();
            rt->SetAnchors({0, 0}, {0, 1});
            rt->SetOffsets({400.0f * static_cast<float>(i), 0},
                           {400.0f * static_cast<float>(i + 1), 0});
        }
        pager->onPageChanged.AddListener([this](int p) { changes.push_back(p); });
        game.Step();
    }
    float x() const { return content->anchoredPosition().x; }
    Pager* pager;
    RectTransform* content;
    std::vector<int> changes;
};

// A drag of `dx` over `frames` frames, released at once, starting on page `from`.
struct SnapCase {
    const char* name;
    int from;
    float dx;
    int frames;
    int page;
};

class PagerSnaps : public Pagers, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(PagerSnaps, SettlesOnOnePage) {
    const SnapCase& c = GetParam();
    pager->SetPage(c.from, false);
    game.Step();
    game.Drag({300, 250}, {300 + c.dx, 250}, c.frames);
    EXPECT_EQ(pager->currentPage(), c.page);
    game.RunFor(1);
    EXPECT_FLOAT_EQ(x(), -400.0f * static_cast<float>(c.page)) << "exactly centred within a second";
    EXPECT_EQ(pager->velocity().x, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pagers, PagerSnaps,
    ::testing::Values(
        // Slow drags (5 units a frame, 300 a second) snap to the nearest page.
        SnapCase{"SlowShortDragReturns", 0, -150, 30, 0},
        SnapCase{"SlowDragPastHalfTurns", 0, -250, 50, 1},
        SnapCase{"SlowDragBackwards", 2, 250, 50, 1},
        SnapCase{"SlowDragOverTwoPages", 0, -700, 140, 2},
        // Flicks (40 units a frame, 2400 a second) turn one page in their direction.
        SnapCase{"ShortFlickTurns", 0, -80, 2, 1}, SnapCase{"FlickBackwards", 2, 80, 2, 1},
        SnapCase{"FlickPastTheFirstPageStays", 0, 80, 2, 0},
        SnapCase{"FlickPastTheLastPageStays", 3, -80, 2, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pagers, AFlickTurnsAPageWithoutInertiaToo) {
    pager->inertia = false;
    game.Drag({300, 250}, {220, 250}, 2);
    EXPECT_EQ(pager->currentPage(), 1);
}

TEST_F(Pagers, NextPreviousAndTheWheelTurnOnePageAndReportIt) {
    pager->Next();
    pager->Next();
    EXPECT_EQ(pager->currentPage(), 2);
    game.RunFor(1);
    EXPECT_FLOAT_EQ(x(), -800);
    pager->Previous();
    game.RunFor(1);
    EXPECT_FLOAT_EQ(x(), -400);
    game.Wheel({300, 250}, {0, -1});  // towards the player: onwards
    EXPECT_EQ(pager->currentPage(), 2);
    game.Wheel({300, 250}, {0, 0.5f});
    EXPECT_EQ(pager->currentPage(), 2) << "half a notch is not a page";
    game.Wheel({300, 250}, {0, 0.5f});
    EXPECT_EQ(pager->currentPage(), 1);
    pager->SetPage(9);
    EXPECT_EQ(pager->currentPage(), 3) << "clamped to the pages there are";
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1, 2, 1, 3}));
    EXPECT_EQ(pager->pageCount(), 4);
}

TEST_F(Pagers, ADragAcrossASidewaysPagerScrollsTheListAroundIt) {
    // The pager's view sits 200 units below the top of a tall vertical list.
    GameObject* l = scene().CreateObject("List", canvas);
    l->AddComponent<RectTransform>()->Place({0, 0}, {0, 0}, {1080, 1000}, {0, 0});
    l->AddComponent<Image>();
    auto* list = l->AddComponent<ScrollRect>();
    GameObject* lc = scene().CreateObject("ListContent", l);
    auto* listContent = lc->AddComponent<RectTransform>();
    listContent->SetAnchors({0, 1}, {1, 1});
    listContent->SetPivot({0.5f, 1});
    listContent->SetOffsets({0, -3000}, {0, 0});
    list->SetContent(listContent);
    pager->gameObject()->transform().SetParent(&lc->transform(), false);
    pager->GetComponent<RectTransform>()->Place({0, 1}, {100, -500}, {400, 300},
                                                {0, 0});  // pixels 100..500 x 500..800
    game.Step();
    DragAndStop({300, 600}, {280, 800}, 4);
    EXPECT_FLOAT_EQ(listContent->anchoredPosition().y, 200) << "mostly upwards: the list takes it";
    game.RunFor(1);
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_FLOAT_EQ(x(), 0);
    DragAndStop({450, 850}, {150, 870}, 6);  // on the pager, which moved up with the list
    EXPECT_EQ(pager->currentPage(), 1) << "mostly sideways: the pager takes it";
    game.RunFor(1);
    EXPECT_FLOAT_EQ(x(), -400);
    EXPECT_NEAR(listContent->anchoredPosition().y, 200, 1) << "and the list stays";
}

}  // namespace
}  // namespace km
