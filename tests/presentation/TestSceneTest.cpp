// The test scene booted from its content document as `--scene test` boots it, and played
// through the input layer: one of every widget is there and does what a player expects, and
// every label fits on every screen shape the game is laid out for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBand.h"
#include "engine/render/DrawList.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ClickSound.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Pager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

struct Shape {
    int width, height;
};
// The first entry is also the shape Boot uses when a test names none, so reordering the list
// changes the screen for the tests that call Boot without an argument.
const Shape kShapes[] = {{540, 960}, {540, 1170}, {720, 960}};

// The lambda runs once, on the first call, and each later fixture shares the same library. Load
// errors are therefore reported by whichever test happens to run first, not by each test that uses
// the content.
std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(root, errors);
        // Both loads collect into the same list, and ADD_FAILURE does not return, so one run
        // reports every problem and the library is still handed out.
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

// A rectangle in screen pixels (origin bottom-left): the bounds of an element's corners.
struct Box {
    float left, bottom, right, top;
    Vector2 Center() const { return {(left + right) / 2, (bottom + top) / 2}; }
    // The margin is how deep two boxes may cut into each other before it counts, on both axes at
    // once. With a margin of 0.5, spans 0 to 10 and 9.7 to 20 do not overlap, since 9.7 + 0.5 is
    // not below 10.
    bool Overlaps(const Box& o, float margin) const {
        return left + margin < o.right && o.left + margin < right && bottom + margin < o.top &&
               o.bottom + margin < top;
    }
    // Here the margin loosens the test: the box may stick out by up to that much on each side.
    // With a margin of 0, edges that coincide still count as inside.
    bool Inside(const Box& o, float margin) const {
        return left >= o.left - margin && right <= o.right + margin &&
               bottom >= o.bottom - margin && top <= o.top + margin;
    }
};

// On a world canvas, as `camera` draws it.
Box ScreenBox(const RectTransform& r, const Camera* camera = nullptr) {
    DrawList list;
    // The context is filled only when a camera is given; otherwise CanvasToScreen gets null, as
    // the overlay callers need. The draw list is there to complete the context, and nothing is
    // drawn into it here.
    std::optional<RenderContext> seen;
    if (camera)
        seen.emplace(RenderContext{list, camera, camera->pixelRect(),
                                   camera->transform().position(), camera->pixelsPerUnit()});
    Rect rect = r.rect();
    // Read right to left: the element's rectangle goes to canvas space first, then to screen
    // pixels. Swapping the factors would give a different point.
    Affine2 map = r.canvas()->CanvasToScreen(seen ? &*seen : nullptr) * r.toCanvas();
    // The box starts inside out, so the first corner replaces all four sides and later corners can
    // only widen it.
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    // All four corners are mapped because a rotated or mirrored element can have its extremes at
    // any of them.
    for (Vector2 corner : {Vector2{rect.x, rect.y}, Vector2{rect.x + rect.width, rect.y},
                           Vector2{rect.x, rect.y + rect.height},
                           Vector2{rect.x + rect.width, rect.y + rect.height}}) {
        Vector2 p = map.Apply(corner);
        b = {std::min(b.left, p.x), std::min(b.bottom, p.y), std::max(b.right, p.x),
             std::max(b.top, p.y)};
    }
    return b;
}

// Whether every mask above `g` shows all of `b` (a label on another page, or scrolled out of
// its list, is hidden).
bool Unmasked(const GameObject& g, const Box& b) {
    // The walk starts at the parent, so a mask on `g` itself is not considered. A label that a
    // mask cuts only partly counts as masked too, beyond half a pixel of tolerance. Masks are
    // measured without a camera, so this suits labels on the screen canvas.
    for (const GameObject* p = g.parent(); p; p = p->parent())
        if (p->GetComponent<RectMask>() &&
            !b.Inside(ScreenBox(*p->GetComponent<RectTransform>()), 0.5f))
            return false;
    return true;
}

// Boots the test scene headless, with its saves in a temporary folder. The constructor prepares
// only process-wide state; a test must call Boot before using the widget helpers, since `overlay`
// is null until then.
class TestScene : public ::testing::Test {
protected:
    TestScene() {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // fonts, art and the "tap" sound
        ContentLibrary::Set(GameContent());
        Audio::Reset();
    }
    // The game goes first, while the state it runs on is still in place. Screen size and time
    // scale are global and outlive the fixture, so they are put back for the next test.
    ~TestScene() override {
        game.reset();
        Audio::Reset();
        Screen::SetSize(540, 960);
        Time::SetTimeScale(1);
    }

    void Boot(Shape shape = kShapes[0]) {
        // The size is set before the game is built, so the scene is laid out for this shape from
        // its first frame.
        Screen::SetSize(shape.width, shape.height);
        HeadlessGame::Options o;
        o.dataDir = saves.path();
        o.boot = [this](Scene& s) {
            booted = ContentLibrary::Get().InstantiateScene(s, "scenes/test");
        };
        game = std::make_unique<HeadlessGame>(o);
        // This half second is part of the timeline that the notice test counts on; changing it
        // shifts all of that test's checkpoints.
        game->RunFor(0.5);
        ASSERT_TRUE(booted) << "scenes/test did not build";
        overlay = game->scene().Find("Overlay");
        ASSERT_TRUE(overlay);
    }

    // Looks up a path relative to the overlay and takes the component from that very object, not
    // from its children. A miss is recorded as a failure but returned as null, so a caller that
    // goes on to use the pointer has to check it.
    template <class T>
    T* Widget(const std::string& path) {
        Transform* t = overlay->transform().Find(path);
        EXPECT_TRUE(t) << "no " << path << " in the overlay";
        T* c = t ? t->gameObject()->GetComponent<T>() : nullptr;
        EXPECT_TRUE(c) << path;
        return c;
    }
    // Measured afresh on each call, so it follows a widget that has moved. If the path is missing,
    // Widget has already recorded the failure and the result is the screen's origin.
    Vector2 CenterOf(const std::string& path) {
        auto* r = Widget<RectTransform>(path);
        return r ? ScreenBox(*r).Center() : Vector2{};
    }
    // A running total over the history, not the sounds since the last call, so a second tap is
    // expected to give 2.
    size_t Sounds(const std::string& name) const {
        size_t n = 0;
        for (const Audio::Request& r : Audio::history()) n += r.name == name;
        return n;
    }
    // Below one of the scene's root objects, so what other parts of the scene bring along
    // (the services' panels, the battlefield's own cameras) is not counted.
    template <class T>
    size_t Count(const char* root) const {
        std::vector<T*> found;
        // A missing root leaves the list empty and gives 0, which fails the expectations below
        // because each of them asks for at least one.
        if (GameObject* g = game->scene().Find(root)) g->GetComponentsInChildren(found, true);
        return found.size();
    }

    // Members are destroyed in reverse order, so the globals and the save folder outlive the game
    // even without the explicit reset.
    FreshGameGlobals globals;
    TempDir saves;
    std::unique_ptr<HeadlessGame> game;
    bool booted = false;
    GameObject* overlay = nullptr;
};

const char* kUpgrade = "Panel/Pages/Content/Upgrade/UpgradeButton/Button";
const char* kShopList = "Panel/Pages/Content/Shop/List";

TEST_F(TestScene, HoldsOneOfEveryWidgetOnCameraBands) {
    Boot();
    EXPECT_EQ(Count<CameraBand>("Cameras"), 2u);
    EXPECT_GE(Count<HorizontalLayoutGroup>("Overlay"), 2u);
    EXPECT_GE(Count<VerticalLayoutGroup>("Overlay"), 1u);
    EXPECT_GE(Count<ContentSizeFitter>("Overlay"), 1u);
    EXPECT_EQ(Count<Pager>("Overlay"), 1u);
    EXPECT_EQ(Count<ToggleGroup>("Overlay"), 1u);
    EXPECT_EQ(Count<Toggle>("Overlay"), 3u);
    EXPECT_EQ(Count<Slider>("Overlay"), 1u);
    EXPECT_EQ(Count<ClickSound>("Overlay"), 1u);
    EXPECT_GE(Count<ParticleSystem>("TestBattle"), 7u)
        << "burn, freeze, shield, heal, smoke, sparks and ring";
    EXPECT_EQ(Count<LineRenderer>("TestBattle"), 1u);
    auto* list = Widget<ScrollRect>(kShopList);
    ASSERT_TRUE(list);
    // The lookup asks for a ScrollRect, so the cast is needed to tell whether the object found is
    // really a Pager.
    EXPECT_EQ(dynamic_cast<Pager*>(list), nullptr) << "the shop list is a plain scroll view";
    EXPECT_TRUE(Widget<Animator>("Notice"));
}

TEST_F(TestScene, TheUpgradeButtonTapsItsSound) {
    Boot();
    // Checked first so that a sound missing from the data folder is not mistaken for a button that
    // stays silent.
    ASSERT_TRUE(Audio::HasSound("tap"));
    game->Tap(CenterOf(kUpgrade));
    EXPECT_EQ(Sounds("tap"), 1u);
    game->Tap(CenterOf(kUpgrade));
    EXPECT_EQ(Sounds("tap"), 2u);
}

TEST_F(TestScene, ThePagerSnapsToTheShopAndItsListScrollsWithoutClicking) {
    Boot();
    auto* pager = Widget<Pager>("Panel/Pages");
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->pageCount(), 2);
    EXPECT_EQ(pager->currentPage(), 0);

    // A swipe to the left that starts on the upgrade button turns the page and taps nothing.
    Vector2 from = CenterOf(kUpgrade);
    // 260 pixels is close to half of the 540 pixel screen. The swipe starts on the button on
    // purpose: press and release belong to one gesture there, and it must count as a drag.
    game->Drag(from, from - Vector2{260, 0}, 8);
    game->RunFor(1.5);
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_EQ(Sounds("tap"), 0u) << "a drag is not a click";
    Box view = ScreenBox(*Widget<RectTransform>("Panel/Pages"));
    Box shop = ScreenBox(*Widget<RectTransform>("Panel/Pages/Content/Shop"));
    EXPECT_NEAR(shop.Center().x, view.Center().x, 2) << "the shop page settles centred";

    // The list scrolls up under a slow upward drag, and its buttons stay unclicked.
    auto* list = Widget<ScrollRect>(kShopList);
    auto* items = Widget<RectTransform>(kShopList + std::string("/Items"));
    ASSERT_TRUE(list && items);
    int buys = 0;
    std::vector<Button*> buttons;
    items->gameObject()->GetComponentsInChildren(buttons);
    ASSERT_EQ(buttons.size(), 8u);
    // All eight buttons share one counter, so a click on any of them during the drag would show.
    for (Button* b : buttons) b->onClick.AddListener([&buys] { ++buys; });
    float before = items->anchoredPosition().y;
    Vector2 start = ScreenBox(*buttons[1]->GetComponent<RectTransform>()).Center();
    // Screen pixels grow upwards from the bottom, so a positive y is a finger moving up.
    game->Drag(start, start + Vector2{0, 120}, 12);
    game->RunFor(1.5);
    // Only half of the 120 pixel drag is demanded, so the test does not pin down the exact
    // distance the list travels.
    EXPECT_GT(items->anchoredPosition().y, before + 60) << "the list moved up with the finger";
    EXPECT_EQ(buys, 0);
    EXPECT_EQ(pager->currentPage(), 1) << "an upright drag is the list's, not the pager's";

    // A tap on a button inside the list still clicks it.
    RectTransform* visible = nullptr;
    // After the scroll the first buttons may be cut off or gone, so the test picks the first one
    // wholly within the list. The centre of a clipped button could lie outside it, and the tap
    // would miss.
    Box listBox = ScreenBox(*list->GetComponent<RectTransform>());
    for (Button* b : buttons)
        if (ScreenBox(*b->GetComponent<RectTransform>()).Inside(listBox, 0)) {
            visible = b->GetComponent<RectTransform>();
            break;
        }
    ASSERT_TRUE(visible);
    game->Tap(ScreenBox(*visible).Center());
    EXPECT_EQ(buys, 1);
}

TEST_F(TestScene, TogglesAndTheSliderChangeUnderTheFinger) {
    Boot();
    auto* music = Widget<Toggle>("Options/Music");
    auto* x1 = Widget<Toggle>("Options/Speed1");
    auto* x2 = Widget<Toggle>("Options/Speed2");
    auto* volume = Widget<Slider>("Options/Volume");
    ASSERT_TRUE(music && x1 && x2 && volume);
    EXPECT_TRUE(music->isOn());
    EXPECT_TRUE(x1->isOn());
    EXPECT_FALSE(x2->isOn());

    game->Tap(CenterOf("Options/Music"));
    EXPECT_FALSE(music->isOn());
    game->Tap(CenterOf("Options/Speed2"));
    EXPECT_TRUE(x2->isOn());
    EXPECT_FALSE(x1->isOn()) << "the speeds are exclusive";
    // Tapping the speed that is already on must not switch it off, or the group would be left with
    // no speed chosen.
    game->Tap(CenterOf("Options/Speed2"));
    EXPECT_TRUE(x2->isOn()) << "the speed that is on stays on";

    Box track = ScreenBox(*Widget<RectTransform>("Options/Volume/Track"));
    EXPECT_NEAR(volume->value(), 0.7f, 1e-4f);
    // The tap lands a fifth of the way along the track: for a track from 100 to 300 that is x =
    // 100 + 0.2 * 200 = 140, and the value should become about 0.2.
    game->Tap({track.left + 0.2f * (track.right - track.left), track.Center().y});
    EXPECT_NEAR(volume->value(), 0.2f, 0.03f);
    // The handle is measured after the tap, because the tap has moved it. Dragging it by half the
    // track then adds 0.5 to 0.2, which gives 0.7.
    Box handle = ScreenBox(*Widget<RectTransform>("Options/Volume/Track/Handle"));
    game->Drag(handle.Center(), handle.Center() + Vector2{0.5f * (track.right - track.left), 0},
               10);
    EXPECT_NEAR(volume->value(), 0.7f, 0.03f);
}

TEST_F(TestScene, TheNoticeFadesInAndOut) {
    Boot();  // half a second in: still fading in
    auto* group = Widget<CanvasGroup>("Notice");
    ASSERT_TRUE(group);
    EXPECT_GT(group->alpha(), 0.2f);
    EXPECT_LT(group->alpha(), 1.0f);
    // Times add up from the boot: 0.5 + 1.5 = 2 s, then 3.5 s and 4.5 s.
    game->RunFor(1.5);  // 2 s: shown
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
    game->RunFor(1.5);  // 3.5 s: gone
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    game->RunFor(1.0);  // 4.5 s: the next round is fading in again
    EXPECT_GT(group->alpha(), 0.2f);
}

TEST_F(TestScene, EveryLabelFitsApartOnEveryShape) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        Boot(shape);
        // The showcase's own labels: the screen canvas and the workshop rooms' plates (the
        // services' banners and sponsor panel are checked where they are built).
        std::vector<Text*> texts;
        for (const char* root : {"Overlay", "MageTower", "KnightForge", "ArcherRange"}) {
            GameObject* g = game->scene().Find(root);
            ASSERT_TRUE(g) << root;
            // Texts from all four roots gather in one list, so the checks below treat them alike
            // until the canvas mode separates them.
            g->GetComponentsInChildren(texts);
        }
        GameObject* cameras = game->scene().Find("Cameras");
        ASSERT_TRUE(cameras);
        const Camera* workshops =
            cameras->transform().Find("WorkshopCamera")->gameObject()->GetComponent<Camera>();
        ASSERT_TRUE(workshops);
        std::vector<std::pair<std::string, Box>> shown;
        for (Text* text : texts) {
            GameObject& g = *text->gameObject();
            if (!g.activeInHierarchy() || text->text().empty()) continue;
            auto* r = g.GetComponent<RectTransform>();
            ASSERT_TRUE(r) << g.name();
            std::string name = g.name() + " \"" + text->text() + "\"";
            // This comes before the mask check, so a label on a page that is not showing must
            // still fit its own rectangle.
            EXPECT_TRUE(text->Layout(r->rect()).fits)
                << name << " does not fit " << r->rect().width << " x " << r->rect().height;
            // Plates on a world canvas are measured through the workshop camera and judged against
            // its band only. They skip the overlap comparison below.
            if (r->canvas()->renderMode() != CanvasMode::ScreenSpaceOverlay) {
                // A room's plate is in its band or out of it, never cut by the band's edge.
                Rect band = workshops->pixelRect();
                Box view{band.x, band.y, band.x + band.width, band.y + band.height};
                Box b = ScreenBox(*r, workshops);
                EXPECT_TRUE(b.Inside(view, 0.5f) || !b.Overlaps(view, 0))
                    << name << " is cut by the edge of the workshop band";
                continue;
            }
            Box b = ScreenBox(*r);
            if (!Unmasked(g, b)) continue;
            EXPECT_TRUE(b.Inside(
                {0, 0, static_cast<float>(shape.width), static_cast<float>(shape.height)}, 0.5f))
                << name << " leaves the screen";
            shown.emplace_back(name, b);
        }
        // Guards against an empty pass: if the filters above dropped nearly everything, the
        // pairwise check would succeed without comparing anything.
        EXPECT_GE(shown.size(), 10u);
        // Starting j at i + 1 compares each pair once and no label with itself.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.Overlaps(shown[j].second, 0.5f))
                    << shown[i].first << " overlaps " << shown[j].first;
        // The old game must go before the next Boot, whose assignment would otherwise build the
        // new game while the old one still exists. `overlay` and the collected texts point into
        // the old scene and are fetched again in the next round.
        game.reset();
    }
}

}  // namespace
}  // namespace km::test
