// Graphics switches: each kind applies its change in its state and, marked for inversion,
// the opposite in every other state the switch knows; colours and texts have no opposite;
// the designer's own switches run before the generated ones, so the generated change wins;
// content declares the polymorphic list and copies make their own inversions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PanelWorld.h"
#include "engine/Content.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/GraphicsSwitchKinds.h"
#include "presentation/UIPulse.h"

namespace km::test {
namespace {

using SwitchList = std::vector<std::unique_ptr<GraphicsSwitch::SingleSwitch>>;

// The targets every kind can switch, on one button.
class GraphicsSwitchTest : public PanelWorld {
public:
    // Badge and Label are children of the button, while Coin has no parent and so sits outside the
    // canvas, as fits a SpriteRenderer rather than a UI graphic. The panel's Scale animation
    // matters to the stack test, which looks at it halfway through opening.
    GraphicsSwitchTest() {
        button = scene().CreateObject("Buy", canvas);
        button->AddComponent<RectTransform>();
        image = button->AddComponent<Image>();
        tapper = button->AddComponent<Button>();
        pulse = button->AddComponent<UIPulse>();
        label = scene().CreateObject("Label", button)->AddComponent<Text>();
        badge = scene().CreateObject("Badge", button);
        world = scene().CreateObject("Coin")->AddComponent<SpriteRenderer>();
        panel = MakePanel("Shop", AnimType::Scale);
        game->Step();
    }

    // Built inactive so the list is in place when it wakes, as content builds it.
    GraphicsSwitch* MakeSwitch(SwitchList list, int defaultState = 0) {
        // The switch lives on a child object of its own, so turning that object off and on wakes
        // only the switch and leaves the button and its components active.
        GameObject* g = scene().CreateObject("Switch", button);
        g->SetActive(false);
        auto* s = g->AddComponent<GraphicsSwitch>();
        s->switches = std::move(list);
        s->defaultState = defaultState;
        // Waking generates the opposites and applies defaultState before this returns. Callers
        // therefore see a longer list and already changed targets, and must set any starting
        // values they care about beforehand.
        g->SetActive(true);
        return s;
    }

    // These are public because the lambdas in kKinds are not members and reach them through a
    // GraphicsSwitchTest reference. The pointers are plain views of objects in the scene, valid
    // until the base fixture resets the game.
    GameObject* button = nullptr;
    GameObject* badge = nullptr;
    Image* image = nullptr;
    Button* tapper = nullptr;
    UIPulse* pulse = nullptr;
    Text* label = nullptr;
    SpriteRenderer* world = nullptr;
    AnimateUI* panel = nullptr;
};

// Returns the concrete kind rather than the base, so the caller can fill in that kind's own fields
// before moving it into a SwitchList.
template <class Kind>
std::unique_ptr<Kind> For(int state, bool invert) {
    auto s = std::make_unique<Kind>();
    s->forState = state;
    s->generateInversion = invert;
    return s;
}

// ---------------- kinds with an opposite ----------------

struct KindCase {
    const char* name;
    // Deferred as a function because the table is built before any fixture exists; the targets are
    // only known once a test passes itself in.
    std::function<std::unique_ptr<GraphicsSwitch::SingleSwitch>(GraphicsSwitchTest&)> make;
    std::function<std::string(GraphicsSwitchTest&)> read;
    // What read must return in state 1 and in state 0.
    std::string on, off;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Kinds : public GraphicsSwitchTest, public ::testing::WithParamInterface<KindCase> {};

// Each entry acts in state 1 and is marked for inversion, so one test body serves them all. A new
// kind with an opposite needs only a new entry here.
const KindCase kKinds[] = {
    {"ImageSwitch",
     [](GraphicsSwitchTest& t) {
         auto s = For<ImageSwitch>(1, true);
         s->image = t.image;
         s->sprite = "ui/button";
         // A sprite has no natural opposite, so the sprite kinds must be told what to show in the
         // other states. The on/off kinds below need no such field.
         s->invertedSprite = "ui/button_grey";
         return s;
     },
     [](GraphicsSwitchTest& t) { return t.image->sprite(); }, "ui/button", "ui/button_grey"},
    {"SpriteSwitch",
     [](GraphicsSwitchTest& t) {
         auto s = For<SpriteSwitch>(1, true);
         s->image = t.world;
         s->sprite = "icons/coin";
         s->invertedSprite = "icons/lock";
         return s;
     },
     [](GraphicsSwitchTest& t) { return t.world->sprite(); }, "icons/coin", "icons/lock"},
    {"ActiveSwitch",
     [](GraphicsSwitchTest& t) {
         // Only the target is set, so the expected "active" in state 1 rests on the kind's default
         // being to switch its target on.
         auto s = For<ActiveSwitch>(1, true);
         s->target = t.badge;
         return s;
     },
     [](GraphicsSwitchTest& t) {
         return std::string(t.badge->activeSelf() ? "active" : "inactive");
     },
     "active", "inactive"},
    {"AnimateUISwitch",
     [](GraphicsSwitchTest& t) {
         // The reader looks at the isOpen flag and not at the animation, which is why the test can
         // check it straight after SetState without running frames.
         auto s = For<AnimateUISwitch>(1, true);
         s->target = t.panel;
         return s;
     },
     [](GraphicsSwitchTest& t) { return std::string(t.panel->isOpen ? "open" : "closed"); }, "open",
     "closed"},
    {"ComponentSwitch",
     [](GraphicsSwitchTest& t) {
         auto s = For<ComponentSwitch>(1, true);
         s->target = Ref<Component>(t.tapper);
         return s;
     },
     [](GraphicsSwitchTest& t) {
         return std::string(t.tapper->enabled() ? "enabled" : "disabled");
     },
     "enabled", "disabled"},
    {"PulseSwitch",
     [](GraphicsSwitchTest& t) {
         auto s = For<PulseSwitch>(1, true);
         s->target = t.pulse;
         return s;
     },
     [](GraphicsSwitchTest& t) { return std::string(t.pulse->shallPulse ? "pulsing" : "still"); },
     "pulsing", "still"},
};

// The states known here are 1, from the list, plus 0 and 1, which always count. Leaving out the
// switch's own state 1 gives a single opposite, for state 0, and so two entries. The later bool
// calls show that false selects state 0 and true selects state 1.
TEST_P(Kinds, InversionAppliesTheOppositeInTheOtherStates) {
    const KindCase& c = GetParam();
    SwitchList list;
    list.push_back(c.make(*this));
    GraphicsSwitch* s = MakeSwitch(std::move(list));
    EXPECT_EQ(s->switches.size(), 2u) << "one opposite, for state 0";
    EXPECT_EQ(s->State(), 0);
    EXPECT_EQ(c.read(*this), c.off) << "state 0 applied on creation";
    s->SetState(1);
    EXPECT_EQ(c.read(*this), c.on);
    s->SetState(false);
    EXPECT_EQ(c.read(*this), c.off);
    s->SetState(true);
    EXPECT_EQ(c.read(*this), c.on);
}

// The generator turns each name into the test's suffix, so names in the table must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(GraphicsSwitch, Kinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------- the rules of the list ----------------

TEST_F(GraphicsSwitchTest, ColoursAndTextsHaveNoOpposite) {
    SwitchList list;
    auto colour = For<ColorSwitch>(1, true);
    colour->target = Ref<Graphic>(image);
    colour->color = {1, 0, 0, 1};
    auto text = For<TextSwitch>(1, true);
    text->target = label;
    text->text = "Buy";
    list.push_back(std::move(colour));
    list.push_back(std::move(text));
    // Starting values are set before the switch wakes, and differ from what it would apply, so an
    // unwanted change in state 0 would show in the label.
    image->SetColor({0, 0, 1, 1});
    label->SetText("Locked");
    GraphicsSwitch* s = MakeSwitch(std::move(list));
    // Both entries ask for an inversion, yet the list keeps its length.
    EXPECT_EQ(s->switches.size(), 2u);
    EXPECT_EQ(label->text(), "Locked") << "state 0 has nothing to apply";
    s->SetState(1);
    EXPECT_EQ(label->text(), "Buy");
    EXPECT_EQ(image->color(), (Color{1, 0, 0, 1}));
    s->SetState(0);
    EXPECT_EQ(label->text(), "Buy") << "a switch without an opposite only acts in its own state";
    label->SetText("changed by hand");
    s->SetState(0);
    EXPECT_EQ(label->text(), "changed by hand") << "setting the current state applies nothing";
}

// States come from the list in order, then 0 and 1 are appended, giving 2, 3, 0, 1. Each of the
// two switches gets an opposite for the three states that are not its own: 2 + 2 * 3 = 8.
TEST_F(GraphicsSwitchTest, InversionsCoverTheStatesInTheListAndZeroAndOneOnly) {
    GameObject* ready = scene().CreateObject("Ready", button);
    SwitchList list;
    auto locked = For<ActiveSwitch>(2, true);  // the lock shows in state 2
    locked->target = badge;
    auto next = For<ActiveSwitch>(3, true);  // "ready" shows in state 3
    next->target = ready;
    list.push_back(std::move(locked));
    list.push_back(std::move(next));
    // Waking in state 2 runs the lock's own switch and the opposite made from the other one, so
    // badge shows and ready hides.
    GraphicsSwitch* s = MakeSwitch(std::move(list), 2);
    EXPECT_EQ(s->reachableStates, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(s->switches.size(), 8u) << "three opposites each";
    EXPECT_TRUE(badge->activeSelf());
    EXPECT_FALSE(ready->activeSelf());
    s->SetState(3);
    EXPECT_FALSE(badge->activeSelf());
    EXPECT_TRUE(ready->activeSelf());
    // The number is still recorded as the current state, but the targets keep what state 3 left
    // them.
    s->SetState(5);  // no switch knows it
    EXPECT_EQ(s->State(), 5);
    EXPECT_FALSE(badge->activeSelf());
    EXPECT_TRUE(ready->activeSelf()) << "nothing applied";
    // State 0 has no switch of its own in this list; both objects are hidden purely by generated
    // opposites.
    s->SetState(0);
    EXPECT_FALSE(badge->activeSelf());
    EXPECT_FALSE(ready->activeSelf());
}

// After waking, the list holds show in 0, show in 1 and the generated hide in 0. Setting state 0
// runs the first and then the third on the same badge, so it ends hidden.
TEST_F(GraphicsSwitchTest, GeneratedChangeRunsAfterTheDesignersOwnAndWins) {
    SwitchList list;
    auto own = For<ActiveSwitch>(0, false);  // the designer also shows the badge in state 0
    own->target = badge;
    auto lit = For<ActiveSwitch>(1, true);
    lit->target = badge;
    list.push_back(std::move(own));
    list.push_back(std::move(lit));
    MakeSwitch(std::move(list));
    EXPECT_FALSE(badge->activeSelf());
}

// MakeSwitch would wake the component, so this builds one by hand to call SetState while its
// object is still inactive.
TEST_F(GraphicsSwitchTest, FirstAssignmentAppliesAndASwitchSetBeforeItWakesGeneratesFirst) {
    GameObject* g = scene().CreateObject("Asleep", button);
    g->SetActive(false);
    auto* s = g->AddComponent<GraphicsSwitch>();
    // The unset value differs from 0, so the first SetState(0) counts as a change and is applied
    // instead of being skipped as already current.
    EXPECT_EQ(s->State(), GraphicsSwitch::kUnsetState);
    auto lit = For<ActiveSwitch>(1, true);
    lit->target = badge;
    s->switches.push_back(std::move(lit));
    s->SetState(0);  // code reaching an inactive button before it ever woke
    // The flag marks the list as already extended, so waking later does not add a second set of
    // opposites.
    EXPECT_TRUE(s->generated);
    EXPECT_FALSE(badge->activeSelf());
    g->SetActive(true);  // waking sets the default state, already current
    EXPECT_EQ(s->switches.size(), 2u) << "generated once";
}

// Waking in state 0 and then setting 1 both happen outside a stack frame, so they move the panel
// but leave the stack empty. The same kind of change between StartNewFrame and EndFrame is
// recorded as an event.
TEST_F(GraphicsSwitchTest, PanelSwitchRecordsInTheStackOnlyWhileAFrameIsBuilt) {
    SwitchList list;
    auto open = For<AnimateUISwitch>(1, true);
    open->target = panel;
    list.push_back(std::move(open));
    GraphicsSwitch* s = MakeSwitch(std::move(list));
    s->SetState(1);
    EXPECT_TRUE(panel->isOpen);
    EXPECT_EQ(UIStack::Default().Count(), 0u);
    // Three frames of 50 ms are half of the 0.3 s animation, so the panel must have grown visibly
    // and still be moving.
    RunFor(0.15);
    EXPECT_GT(panel->transform().localScale().x, 0.3f) << "opening with its own animation";
    EXPECT_FALSE(panel->FinishedAnimating());

    AnimateUI* caller = MakePanel("Caller", AnimType::None);
    UIStack::Default().StartNewFrame(caller);
    s->SetState(0);
    UIStack::Default().EndFrame();
    ASSERT_EQ(UIStack::Default().Count(), 1u);
    EXPECT_EQ(UIStack::Default().Peek()->events.size(), 1u);
    EXPECT_EQ(UIStack::Default().Peek()->events[0]->ToString(), "CloseUI Shop");
}

// The switch stands alone with no GraphicsSwitch around it, since Describe needs only its own
// fields. "Buy" is the name of the object that carries the image.
TEST_F(GraphicsSwitchTest, SpriteSwitchesDescribeThemselves) {
    ImageSwitch s;
    s.forState = 1;
    s.image = image;
    s.sprite = "ui/button";
    EXPECT_EQ(s.Describe(), "State 1: Image Buy to ui/button");
}

// ---------------- content ----------------

nlohmann::json SwitchedButton() {
    // Each call parses afresh, so a test can alter its copy without touching another. The test
    // below addresses the switch list by position, so reordering the components means changing
    // that index too.
    return nlohmann::json::parse(R"({
      "name": "Upgrade",
      "components": [
        { "type": "RectTransform" },
        { "type": "Image", "sprite": "ui/button" },
        { "type": "Button" },
        { "type": "GraphicsSwitch", "defaultState": 1, "switches": [
            { "type": "ImageSwitch", "forState": 1, "generateInversion": true,
              "image": "", "sprite": "ui/button", "invertedSprite": "ui/button_grey" },
            { "type": "ComponentSwitch", "forState": 1, "generateInversion": true,
              "target": ":Button", "isEnabled": true },
            { "type": "TextSwitch", "forState": 0, "target": "Label", "text": "Maxed" } ] }
      ],
      "children": [
        { "name": "Label", "components": [ { "type": "RectTransform" }, { "type": "Text", "text": "Upgrade" } ] }
      ]
    })");
}

TEST_F(GraphicsSwitchTest, ContentDeclaresTheListAndACopyMakesItsOwnInversions) {
    ContentLibrary lib;
    std::vector<std::string> errors;
    ASSERT_TRUE(lib.AddTemplate("test/upgrade", SwitchedButton(), errors))
        << ::testing::PrintToString(errors);
    GameObject* g = lib.Instantiate(scene(), "test/upgrade", {}, {}, canvas);
    ASSERT_TRUE(g);
    auto* s = g->GetComponent<GraphicsSwitch>();
    // The image and component switches each gain an opposite for state 0; the text switch adds
    // none.
    ASSERT_EQ(s->switches.size(), 5u) << "three from content, two opposites";
    EXPECT_EQ(s->State(), 1);
    // State 0 mixes both sources: the opposites grey the image and disable the button, while the
    // text switch acts in its own state.
    s->SetState(0);
    EXPECT_EQ(g->GetComponent<Image>()->sprite(), "ui/button_grey");
    EXPECT_FALSE(g->GetComponent<Button>()->enabled());
    EXPECT_EQ(g->transform().Find("Label")->gameObject()->GetComponent<Text>()->text(), "Maxed");

    // The clone is taken after the original has generated its opposites, which is the case where
    // copying the whole list and generating again would give too many.
    GameObject* copy = Clone(*g, canvas);
    auto* cs = copy->GetComponent<GraphicsSwitch>();
    EXPECT_EQ(cs->switches.size(), 5u) << "the copy regenerates rather than doubles";
    cs->SetState(1);
    EXPECT_EQ(copy->GetComponent<Image>()->sprite(), "ui/button");
    EXPECT_TRUE(copy->GetComponent<Button>()->enabled());
    EXPECT_EQ(g->GetComponent<Image>()->sprite(), "ui/button_grey") << "the original is its own";

    nlohmann::json bad = SwitchedButton();
    // Index 3 is the GraphicsSwitch component and index 0 its ImageSwitch, so only the nested type
    // is wrong and the error must come from reading the list.
    bad["components"][3]["switches"][0]["type"] = "GlowSwitch";
    errors.clear();
    EXPECT_FALSE(lib.AddTemplate("test/bad", bad, errors));
    EXPECT_NE(::testing::PrintToString(errors).find("unknown type 'GlowSwitch'"), std::string::npos)
        << ::testing::PrintToString(errors);
}

}  // namespace
}  // namespace km::test
