// Toggles, toggle groups and sliders, tapped and dragged through Input and the event system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Pager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace km {
namespace {

// A 1080 x 1920 screen with an overlay canvas at scale 1: canvas units are pixels.
class Widgets : public ::testing::Test {
protected:
    // Screen size and drag threshold are static and outlive a test, so they are set for each one.
    // The event system has to be in the scene for taps and drags to reach the widgets.
    Widgets() {
        Screen::SetSize(1080, 1920);
        Input::SetDragThreshold(10);
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    Scene& scene() { return game.scene(); }
    // Position and anchor both count from the bottom-left corner, so the numbers are screen pixels
    // for a direct child of the canvas. The image gives raycasts something to hit.
    GameObject* Box(GameObject* parent, const std::string& name, float x, float y, float w,
                    float h) {
        GameObject* g = scene().CreateObject(name, parent);
        g->AddComponent<RectTransform>()->Place({0, 0}, {x, y}, {w, h}, {0, 0});
        g->AddComponent<Image>();
        return g;
    }
    // A 100 x 100 toggle at (x, 1000) with a check mark, logging what it hears.
    Toggle* MakeToggle(const std::string& name, float x, ToggleGroup* group = nullptr) {
        GameObject* g = Box(canvas, name, x, 1000, 100, 100);
        auto* t = g->AddComponent<Toggle>();
        GameObject* mark = scene().CreateObject("Check", g);
        mark->AddComponent<RectTransform>()->Stretch(20, 20, 20, 20);
        auto* check = mark->AddComponent<Image>();
        // The mark lies over the middle of the toggle, exactly where the tests tap. Leaving it out
        // of raycasts lets the tap land on the toggle's own image.
        check->SetRaycastTarget(false);
        t->SetGraphic(check);
        t->SetGroup(group);
        // The name is captured by value because the parameter is a reference that may be gone when
        // the toggle speaks later. The listener comes after SetGroup, so nothing that joining
        // itself changes is logged.
        t->onValueChanged.AddListener(
            [this, name](bool on) { heard.push_back(name + (on ? ".on" : ".off")); });
        return t;
    }
    std::vector<bool> StatesOf(const std::vector<Toggle*>& ts) {
        std::vector<bool> out;
        for (Toggle* t : ts) out.push_back(t->isOn());
        return out;
    }
    // Returns the log and empties it, so each check sees only what was heard since the one before.
    // A bare call throws away events a test does not care about.
    std::vector<std::string> Take() {
        auto h = heard;
        heard.clear();
        return h;
    }
    HeadlessGame game{{}};
    GameObject* canvas;
    std::vector<std::string> heard;
};

using Heard = std::vector<std::string>;
using States = std::vector<bool>;

TEST_F(Widgets, ATapFlipsAToggleAndShowsItsMark) {
    Toggle* t = MakeToggle("sound", 100);
    game.Step();
    EXPECT_FALSE(t->graphic()->enabled()) << "off: no mark";
    // The point is the middle of the toggle, which covers x 100..200 and y 1000..1100.
    game.Tap({150, 1050});
    EXPECT_TRUE(t->isOn());
    EXPECT_TRUE(t->graphic()->enabled());
    game.Tap({150, 1050});
    EXPECT_FALSE(t->isOn());
    // The drag moves 40 pixels, well past the threshold of 10, yet ends at y 1090, still on the
    // toggle. So it is the distance that cancels the tap, not leaving the element.
    game.Drag({150, 1050}, {150, 1090}, 2);
    EXPECT_FALSE(t->isOn()) << "a drag is no tap";
    t->SetInteractable(false);
    game.Tap({150, 1050});
    EXPECT_FALSE(t->isOn());
    // The second argument turns the notification off. The log checked next therefore holds just
    // the two taps from the start.
    t->SetIsOn(true, false);
    EXPECT_EQ(Take(), (Heard{"sound.on", "sound.off"})) << "a quiet set is not heard";
}

TEST_F(Widgets, AToggleGroupKeepsExactlyOneOn) {
    auto* group = scene().CreateObject("Group")->AddComponent<ToggleGroup>();
    std::vector<Toggle*> ts = {MakeToggle("a", 100, group), MakeToggle("b", 300, group),
                               MakeToggle("c", 500, group)};
    // The group's rule is applied by the time this step ends: no toggle was turned on, so the
    // first one is.
    game.Step();
    EXPECT_EQ(StatesOf(ts), (States{true, false, false}))
        << "a group that must keep one starts with the first";
    Take();
    game.Tap({350, 1050});
    EXPECT_EQ(StatesOf(ts), (States{false, true, false}));
    // The order matters: the toggle being turned on speaks first, and the one it displaces after
    // it.
    EXPECT_EQ(Take(), (Heard{"b.on", "a.off"}));
    game.Tap({350, 1050});
    EXPECT_EQ(StatesOf(ts), (States{false, true, false})) << "tapping the one on leaves it on";
    EXPECT_EQ(Take(), Heard{});
    ts[2]->SetIsOn(true);
    EXPECT_EQ(StatesOf(ts), (States{false, false, true})) << "set from code, the same rule";
    // Turning off the only one that is on is refused from code too, as long as allowSwitchOff is
    // false.
    ts[2]->SetIsOn(false);
    EXPECT_TRUE(ts[2]->isOn());
    EXPECT_EQ(group->ActiveToggle(), ts[2]);
    Take();

    Toggle* late = MakeToggle("d", 700);
    // Still without a group, so this turns on d alone and leaves c on. The conflict only arises
    // when d joins on the next line, and c is the one that gives way.
    late->SetIsOn(true);
    late->SetGroup(group);
    EXPECT_EQ(StatesOf(ts), (States{false, false, false}))
        << "one joining while on turns the others off";
    EXPECT_EQ(Take(), (Heard{"d.on", "c.off"}));

    group->allowSwitchOff = true;
    // The same tap that was ignored on b above now switches d off, because allowSwitchOff has
    // changed.
    game.Tap({750, 1050});
    EXPECT_FALSE(group->AnyTogglesOn()) << "a group that allows it may be all off";
    late->gameObject()->SetActive(false);
    EXPECT_EQ(group->toggles().size(), 3u) << "an inactive toggle leaves the group";
}

// A 0..10 whole-number slider on a 1000-pixel track from x 40 to 1040, its handle 40 wide.
class Sliders : public Widgets {
protected:
    // The fill starts stretched over the whole track and the handle hangs on a single x anchor
    // with offsets of -20 and 20, so the slider shows its value just by moving anchors. The
    // listener is added last, which keeps the setup out of the recorded values, and the step lays
    // everything out before the first press.
    Sliders() {
        GameObject* s = Box(canvas, "Volume", 40, 500, 1000, 40);
        slider = s->AddComponent<Slider>();
        GameObject* f = scene().CreateObject("Fill", s);
        fill = f->AddComponent<RectTransform>();
        fill->SetAnchors({0, 0}, {1, 1});
        fill->SetOffsets({0, 0}, {0, 0});
        f->AddComponent<Image>()->SetRaycastTarget(false);
        GameObject* h = Box(s, "Handle", 0, 0, 40, 40);
        handle = h->GetComponent<RectTransform>();
        handle->SetAnchors({0, 0}, {0, 1});
        handle->SetOffsets({-20, 0}, {20, 0});
        slider->SetFillRect(fill);
        slider->SetHandleRect(handle);
        slider->SetRange(0, 10);
        slider->SetWholeNumbers(true);
        slider->onValueChanged.AddListener([this](float v) { values.push_back(v); });
        game.Step();
    }
    // Turns a fraction of the track into a screen x: 0.27 gives 40 + 270 = 310.
    float Px(float fraction) const { return 40 + 1000 * fraction; }
    Slider* slider;
    RectTransform* fill;
    RectTransform* handle;
    std::vector<float> values;
};

TEST_F(Sliders, ADragSetsAWholeNumberAndTheHandleAndFillShowIt) {
    // 0.27 of the range 0..10 is 2.7, which rounds to 3; handle and fill then take 3 / 10 as their
    // anchor, not the 0.27 that was pressed.
    game.Tap({Px(0.27f), 520});
    EXPECT_FLOAT_EQ(slider->value(), 3) << "pressing the track jumps there, rounded";
    EXPECT_FLOAT_EQ(handle->anchorMin().x, 0.3f);
    EXPECT_FLOAT_EQ(handle->anchorMax().x, 0.3f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.3f);
    EXPECT_FLOAT_EQ(fill->anchorMin().x, 0);

    // Starts on the handle, where the last value left it. The end at 0.64 means 6.4, which rounds
    // down to 6.
    game.Drag({Px(0.3f), 520}, {Px(0.64f), 530}, 17);
    EXPECT_FLOAT_EQ(slider->value(), 6);
    game.Drag({Px(0.6f), 520}, {Px(1.5f), 520}, 5);
    EXPECT_FLOAT_EQ(slider->value(), 10) << "beyond the track: the maximum";
    // The pointer ends at y 600, far above the track's 500..540, and still drives the slider: once
    // begun, the drag stays with it.
    game.Drag({Px(1), 520}, {-300, 600}, 5);
    EXPECT_FLOAT_EQ(slider->value(), 0) << "and the minimum on the other side";
    ASSERT_FALSE(values.empty());
    for (size_t i = 0; i < values.size(); ++i) {
        // Exact comparison is fine here, since whole numbers this small are exact in a float.
        EXPECT_EQ(values[i], std::round(values[i])) << "heard value " << i;
        if (i > 0) {
            EXPECT_NE(values[i], values[i - 1]) << "only changes are heard, at " << i;
        }
    }
    EXPECT_EQ(values.front(), 3);
    EXPECT_EQ(values.back(), 0);
}

TEST_F(Sliders, TheHandleKeepsItsGripAndAFilledImageShowsTheValue) {
    slider->SetWholeNumbers(false);
    slider->SetRange(0, 1);
    auto* bar = fill->GetComponent<Image>();
    // With a Filled image the slider shows its value through fillAmount, where the test above saw
    // it move the fill's anchor.
    bar->SetType(ImageType::Filled);
    slider->SetValue(0.5f);
    game.Step();
    // The handle spans x 520..560 at value 0.5 and the pointer goes down at 525. Jumping to the
    // pointer, as on the track, would give 0.485.
    Input::PointerDown(0, {Px(0.5f) - 15, 520});  // on the handle, left of its middle
    game.Step();
    EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "taking the handle does not move it";
    // The grip of 15 pixels left of the middle is kept: the pointer at 625 puts the handle's
    // middle at 640, which is 0.6. Without it the value would be 0.585.
    Input::PointerMove(0, {Px(0.6f) - 15, 520});
    game.Step();
    EXPECT_NEAR(slider->value(), 0.6f, 1e-5);
    EXPECT_NEAR(bar->fillAmount(), 0.6f, 1e-5);
    Input::PointerUp(0, {Px(0.6f) - 15, 520});
    game.Step();
    slider->SetValue(7);
    EXPECT_FLOAT_EQ(slider->value(), 1) << "set from code: clamped";
}

TEST_F(Sliders, ASliderInAScrollViewTakesItsOwnDrag) {
    GameObject* v = Box(canvas, "View", 0, 100, 1080, 800);
    v->AddComponent<RectMask>();
    auto* view = v->AddComponent<ScrollRect>();
    GameObject* c = scene().CreateObject("Content", v);
    auto* content = c->AddComponent<RectTransform>();
    // The content hangs from the view's top edge with its pivot there, so an anchored y of 0 means
    // not scrolled, and scrolling down the list makes it grow.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetOffsets({0, -3000}, {0, 0});
    view->SetContent(content);
    slider->gameObject()->transform().SetParent(&c->transform(), false);
    // The view's top is at y 900, so 400 below it is pixel 500. The slider keeps its old place on
    // the screen, and Px still fits.
    slider->GetComponent<RectTransform>()->Place({0, 1}, {40, -400}, {1000, 40},
                                                 {0, 0});  // pixels 500..540
    game.Step();
    // 600 pixels across against 40 up: the mostly sideways drag belongs to the slider.
    game.Drag({Px(0.2f), 520}, {Px(0.8f), 560}, 6);
    EXPECT_FLOAT_EQ(slider->value(), 8);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0) << "the list under it stays";
    // Only 50 pixels across against 200 up, so this one belongs to the list. The press lands at
    // 0.2, where a tap would set 2, so the value must not be left changed by it. The final false
    // keeps the pointer down for the loop below.
    game.Drag({Px(0.2f), 520}, {Px(0.25f), 720}, 4, 0, false);
    for (int i = 0; i < 10; ++i) {  // held still, so the list does not slide on
        Input::PointerMove(0, {Px(0.25f), 720});
        game.Step();
    }
    Input::PointerUp(0, {Px(0.25f), 720});
    game.Step();
    // The content moves by the full 720 - 520 = 200, so the distance used up by the drag threshold
    // is not lost.
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 200)
        << "a drag across the slider scrolls the list";
    EXPECT_FLOAT_EQ(slider->value(), 8) << "and leaves the value alone";
}

// An options window as content: a toggle pair in a group, a volume slider, a list and a
// pager, every reference a path inside the template.
nlohmann::json OptionsWindow() {
    using nlohmann::json;
    // Takes the four values as JSON, so a braced pair such as {0, 1} turns into an array of two
    // numbers.
    auto box = [](json anchorMin, json anchorMax, json offsetMin, json offsetMax) {
        return json{{"type", "RectTransform"},
                    {"anchorMin", anchorMin},
                    {"anchorMax", anchorMax},
                    {"offsetMin", offsetMin},
                    {"offsetMax", offsetMax}};
    };
    // Both anchors sit at the parent's bottom-left corner, so the offsets are simply the two
    // corners: at(100, 1500, 100, 100) gives (100, 1500) and (200, 1600).
    auto at = [&](float x, float y, float w, float h) {
        return box({0, 0}, {0, 0}, {x, y}, {x + w, y + h});
    };
    // Page i covers x 400 * i to 400 * (i + 1), so three pages fill exactly the 1200 given to the
    // content below. The page width matches the view's 400.
    json pages = json::array();
    for (int i = 0; i < 3; ++i)
        pages.push_back({{"name", "Page" + std::to_string(i)},
                         {"components", {box({0, 0}, {0, 1}, {400 * i, 0}, {400 * (i + 1), 0})}}});
    // Paths such as Sound/Check start at the template's root, not at the object that holds the
    // component. In nlohmann's braces a list made only of pairs that begin with a string becomes
    // an object, and other lists become arrays, which is why a lone component needs its double
    // braces.
    return json{
        {"name", "Options"},
        {"components", {box({0, 0}, {1, 1}, {0, 0}, {0, 0})}},
        {"children",
         {{{"name", "Tabs"}, {"components", {{{"type", "ToggleGroup"}}}}},
          {{"name", "Sound"},
           {"components",
            {at(100, 1500, 100, 100),
             {{"type", "Image"}},
             {{"type", "Toggle"}, {"graphic", "Sound/Check"}, {"group", "Tabs"}}}},
           {"children",
            {{{"name", "Check"}, {"components", {at(0, 0, 50, 50), {{"type", "Image"}}}}}}}},
          {{"name", "Music"},
           {"components",
            {at(300, 1500, 100, 100),
             {{"type", "Image"}},
             {{"type", "Toggle"}, {"isOn", true}, {"graphic", "Music/Check"}, {"group", "Tabs"}}}},
           {"children",
            {{{"name", "Check"}, {"components", {at(0, 0, 50, 50), {{"type", "Image"}}}}}}}},
          {{"name", "Volume"},
           {"components",
            {at(40, 1300, 1000, 40),
             {{"type", "Image"}},
             {{"type", "Slider"},
              {"minValue", 0},
              {"maxValue", 10},
              {"wholeNumbers", true},
              {"value", 4},
              {"handleRect", "Volume/Handle"},
              {"fillRect", "Volume/Fill"}}}},
           {"children",
            {{{"name", "Fill"}, {"components", {box({0, 0}, {1, 1}, {0, 0}, {0, 0})}}},
             {{"name", "Handle"},
              {"components", {box({0, 0}, {0, 1}, {-20, 0}, {20, 0}), {{"type", "Image"}}}}}}}},
          {{"name", "Pages"},
           {"components",
            {at(100, 100, 400, 300),
             {{"type", "Image"}},
             {{"type", "RectMask"}},
             {{"type", "Pager"},
              {"content", "Pages/Content"},
              {"horizontal", true},
              {"vertical", false},
              {"page", 2},
              {"flickSpeed", 800}}}},
           {"children",
            {{{"name", "Content"},
              {"components", {box({0, 0}, {0, 1}, {0, 0}, {1200, 0})}},
              {"children", pages}}}}}}}};
}

TEST_F(Widgets, AnOptionsWindowIsContent) {
    ContentLibrary lib;
    std::vector<std::string> errors;
    // An assertion, because nothing after it makes sense without the template; the collected
    // errors are printed with the failure.
    ASSERT_TRUE(lib.AddTemplate("ui/options", OptionsWindow(), errors))
        << ::testing::PrintToString(errors);
    GameObject* window = lib.Instantiate(scene(), "ui/options", {}, {}, canvas);
    ASSERT_NE(window, nullptr);
    // Paths are relative to the window's root, as they are inside the template.
    auto find = [&](const char* path) { return window->transform().Find(path)->gameObject(); };
    game.Step();
    auto* sound = find("Sound")->GetComponent<Toggle>();
    auto* music = find("Music")->GetComponent<Toggle>();
    auto* group = find("Tabs")->GetComponent<ToggleGroup>();
    EXPECT_EQ(sound->group(), group);
    // Sound comes first among the children, but Music is marked as on in the content, so the rule
    // of starting with the first toggle does not step in.
    EXPECT_EQ(group->ActiveToggle(), music);
    EXPECT_FALSE(sound->graphic()->enabled());
    EXPECT_TRUE(music->graphic()->enabled());
    game.Tap({150, 1550});
    EXPECT_TRUE(sound->isOn());
    EXPECT_FALSE(music->isOn()) << "the group read from content is exclusive";

    auto* volume = find("Volume")->GetComponent<Slider>();
    EXPECT_FLOAT_EQ(volume->value(), 4);
    EXPECT_TRUE(volume->wholeNumbers());
    // Value 4 in the range 0..10 gives 0.4, so the references to handle and fill were resolved and
    // the starting value was shown without any input.
    EXPECT_FLOAT_EQ(find("Volume/Handle")->GetComponent<RectTransform>()->anchorMin().x, 0.4f);
    EXPECT_FLOAT_EQ(find("Volume/Fill")->GetComponent<RectTransform>()->anchorMax().x, 0.4f);

    auto* pager = find("Pages")->GetComponent<Pager>();
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(pager->pageCount(), 3);
    EXPECT_FLOAT_EQ(pager->flickSpeed, 800);
    // Pages count from 0, so page 2 is the third and the content is shifted left by 2 * 400 = 800.
    EXPECT_FLOAT_EQ(find("Pages/Content")->GetComponent<RectTransform>()->offsetMin().x, -800)
        << "it opens on the page content names: the third page's left edge at the view's";
}

}  // namespace
}  // namespace km
