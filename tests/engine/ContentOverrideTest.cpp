// Templates that use other templates and set fields deep inside them by property path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/PropertyPath.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

using nlohmann::json;

// A component with the field shapes overrides must reach: a list of structs holding a
// reference, a list of vectors and a map. Awake records what it saw, to show overrides land
// before anything wakes.
class Rack : public Component {
public:
    KM_COMPONENT(Rack)
    struct Slot {
        // The three fields cover a string, a number and a reference, so one list element shows
        // that overrides can write each kind.
        std::string label;
        int count = 0;
        Ref<GameObject> holder;
        // The names passed to Field are the JSON keys and also the path segments, so
        // slots[1].count in an override reaches the count of the second element. Renaming one here
        // breaks the templates and paths in the tests below.
        void Visit(FieldVisitor& v) {
            v.Field("label", label);
            v.Field("count", count);
            v.Field("holder", holder);
        }
    };
    std::vector<Slot> slots;
    std::vector<Vector3> points;
    // Map keys act as path segments after a dot: weights.gems addresses the entry with key "gems".
    std::map<std::string, float> weights;
    // Left out of Visit on purpose of the check: no template or override can set it, so a value
    // here can come from Awake alone.
    std::string seenInAwake;
    void Visit(FieldVisitor& v) override {
        v.Field("slots", slots);
        v.Field("points", points);
        v.Field("weights", weights);
    }
    // Copies the first label at wake time. The empty check matters because slots[0] on an empty
    // vector is undefined behaviour.
    void Awake() override { seenInAwake = slots.empty() ? "" : slots[0].label; }
};
// Makes the type name "Rack" usable in the JSON "type" key and in the component part of a path
// such as Rack:Rack.slots, where the first Rack is the object's name.
KM_REGISTER_COMPONENT(Rack);

// Loads the button template from the source tree, so the values expected below, such as the label
// "upgrade" or offsetMax (190, 55), depend on that content file. EXPECT is used rather than ASSERT
// because a fatal assertion can't return from a function with a result; after a failed read the
// caller still gets whatever the tree holds.
json ButtonTemplate() {
    json tree;
    std::string error;
    EXPECT_TRUE(ReadJsonFile(
        std::string(KETTLEMARK_SOURCE_DIR) + "/content/templates/ui/button.json", tree, error))
        << error;
    return tree;
}

// Looks up a descendant by a slash-separated path relative to g. Returns null when Find has no
// match, so tests check objects they depend on, or dereference at once where the template is known
// to hold the path.
GameObject* Child(GameObject* g, std::string_view path) {
    Transform* t = g->transform().Find(path);
    return t ? t->gameObject() : nullptr;
}

// GoogleTest constructs a new fixture for each test, so templates, scene objects and messages
// don't carry over from one test to the next.
class ContentOverride : public ::testing::Test {
protected:
    // Registers the button first because AddTemplate checks overrides against the template they
    // use. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(
            lib.AddTemplate("ui/button", ButtonTemplate(), errors, "templates/ui/button.json"))
            << ::testing::PrintToString(errors);
    }
    // Adds `tree` as a template and builds it in the live scene.
    GameObject* Build(const std::string& id, const json& tree) {
        // ADD_FAILURE records the problem without returning, which lets this function hand back
        // null. Callers must therefore check the result before using it.
        if (!lib.AddTemplate(id, tree, errors, "templates/" + id + ".json")) {
            ADD_FAILURE() << ::testing::PrintToString(errors);
            return nullptr;
        }
        return lib.Instantiate(game.scene(), id, {}, {}, nullptr);
    }

    HeadlessGame game{{}};
    ContentLibrary lib;
    // Filled by AddTemplate. Tests that count messages clear it before the call, so that the count
    // covers that call alone.
    std::vector<std::string> errors;
};

TEST_F(ContentOverride, ButtonIsReusedWithAnotherLabelIconAndSize) {
    // Two uses of one template side by side, one plain and one with overrides. In each path the
    // part before the colon is the object, relative to the root of the used template; an empty
    // part means that root itself. After the colon come the component type and the field. A path
    // may stop at a whole vector (offsetMin) or go on to one number of it (offsetMax.x).
    json shop = {{"name", "Shop"},
                 {"children",
                  {{{"template", "ui/button"}, {"name", "Plain"}},
                   {{"template", "ui/button"},
                    {"name", "Buy"},
                    {"overrides",
                     {{"Label:Text.text", "Buy <sprite=0> 100"},
                      {"Icon:Image.sprite", "icons/coin"},
                      {":RectTransform.offsetMax.x", 240},
                      {":RectTransform.offsetMin", {-240, -70}},
                      {"Icon:Transform.scale.x", 1.5}}}}}}};
    GameObject* root = Build("ui/shop", shop);
    ASSERT_NE(root, nullptr);
    GameObject* plain = Child(root, "Plain");
    GameObject* buy = Child(root, "Buy");
    ASSERT_TRUE(plain && buy);

    EXPECT_EQ(Child(buy, "Label")->GetComponent<Text>()->text(), "Buy <sprite=0> 100");
    EXPECT_EQ(Child(buy, "Icon")->GetComponent<Image>()->sprite(), "icons/coin");
    auto* rect = buy->GetComponent<RectTransform>();
    // The template has (190, 55), as the plain button shows further down; writing x alone gives
    // (240, 55).
    EXPECT_EQ(rect->offsetMax(), (Vector2{240, 55})) << "only x of offsetMax was written";
    EXPECT_EQ(rect->offsetMin(), (Vector2{-240, -70}));
    EXPECT_EQ(Child(buy, "Icon")->transform().localScale(), (Vector3{1.5f, 1, 1}));

    // What the overrides do not name keeps the template's values...
    EXPECT_FLOAT_EQ(Child(buy, "Label")->GetComponent<Text>()->block().fontSize, 50);
    // The root and its Icon child both have an Image. The sprite override named Icon, so the
    // root's Image must keep its own sprite.
    EXPECT_EQ(buy->GetComponent<Image>()->sprite(), "ui/button");
    EXPECT_EQ(buy->GetComponent<Image>()->type(), ImageType::Sliced);
    // ...and the other use of the same template is untouched.
    EXPECT_EQ(Child(plain, "Label")->GetComponent<Text>()->text(), "upgrade");
    EXPECT_EQ(Child(plain, "Icon")->GetComponent<Image>()->sprite(), "icons/arrow_up");
    // Both buttons come from the same stored template, so an override that wrote into the template
    // instead of the instance could show up here.
    EXPECT_EQ(plain->GetComponent<RectTransform>()->offsetMax(), (Vector2{190, 55}));
}

TEST_F(ContentOverride, OuterTemplatesReachThroughNestedOnesAndWin) {
    // ui/buy sets the label; ui/shop uses ui/buy and sets it again, one level further out.
    json buy = {
        {"name", "BuyRow"},
        {"children",
         {{{"template", "ui/button"},
           {"name", "Button"},
           {"overrides", {{"Label:Text.text", "Buy"}, {"Icon:Image.color.a", 0.5}}}},
          {{"name", "Rack"},
           {"rotation", {0, 0, 123.4}},
           {"components",
            {{{"type", "Rack"},
              {"slots", {{{"label", "first"}, {"count", 1}}, {{"label", "second"}, {"count", 2}}}},
              {"points", {{0, 0, 0}, {1, 1, 1}}},
              {"weights", {{"gold", 1.0}, {"gems", 2.0}}}}}}}}}};
    // These paths start at Row, the root of ui/buy, and pass through its child Button into the
    // nested ui/button. Two of them give references as values: "Button/Icon" and "Button/Label"
    // are also looked up from Row, not from the object whose component holds the reference.
    json shop = {{"name", "Shop"},
                 {"children",
                  {{{"template", "ui/buy"},
                    {"name", "Row"},
                    {"overrides",
                     {{"Button/Label:Text.text", "Sell"},
                      {"Rack:Rack.slots[0].label", "renamed"},
                      {"Rack:Rack.slots[1].count", 7},
                      {"Rack:Rack.slots[1].holder", "Button/Icon"},
                      {"Rack:Rack.points[1].y", 4},
                      {"Rack:Rack.weights.gems", 9},
                      {"Rack:Transform.scale.y", 2},
                      {"Button/Icon:GameObject.active", false},
                      {"Button:Button.targetGraphic", "Button/Label"}}}}}}};
    // ui/buy has to be in the library before Build adds ui/shop, which uses it and overrides
    // fields inside it.
    ASSERT_TRUE(lib.AddTemplate("ui/buy", buy, errors, "templates/ui/buy.json"))
        << ::testing::PrintToString(errors);
    GameObject* root = Build("ui/shop", shop);
    ASSERT_NE(root, nullptr);
    GameObject* row = Child(root, "Row");
    ASSERT_NE(row, nullptr);

    // The text goes from "upgrade" in ui/button to "Buy" in ui/buy and then to "Sell" in ui/shop,
    // so the outermost value has to be applied last.
    EXPECT_EQ(Child(row, "Button/Label")->GetComponent<Text>()->text(), "Sell");
    EXPECT_FLOAT_EQ(Child(row, "Button/Icon")->GetComponent<Image>()->color().a, 0.5f)
        << "the inner override stays";
    EXPECT_FALSE(Child(row, "Button/Icon")->activeSelf());
    // The path names just the object, yet the field ends up with the Text on it, because a
    // reference to a component picks a fitting one from the named object.
    EXPECT_EQ(Child(row, "Button")->GetComponent<Button>()->targetGraphic(),
              Child(row, "Button/Label")->GetComponent<Text>());

    auto* rack = Child(row, "Rack")->GetComponent<Rack>();
    // An index path edits an existing element and leaves the list's length and its other elements
    // alone. The size is asserted first because the next lines index into the list.
    ASSERT_EQ(rack->slots.size(), 2u);
    EXPECT_EQ(rack->slots[0].label, "renamed");
    EXPECT_EQ(rack->slots[0].count, 1);
    EXPECT_EQ(rack->slots[1].label, "second");
    EXPECT_EQ(rack->slots[1].count, 7);
    EXPECT_EQ(rack->slots[1].holder.Get(), Child(row, "Button/Icon"));
    // The template's second point is (1, 1, 1); writing 4 to y gives (1, 4, 1).
    EXPECT_EQ(rack->points[1], (Vector3{1, 4, 1}));
    // Writing gems (2 to 9) must not replace the whole map. If gold had been lost, operator[]
    // would insert 0 and the comparison with 1 would fail.
    EXPECT_FLOAT_EQ(rack->weights["gold"], 1);
    EXPECT_FLOAT_EQ(rack->weights["gems"], 9);
    // Awake copied the label, so "first" here would mean the component woke with the template's
    // value before the override was applied.
    EXPECT_EQ(rack->seenInAwake, "renamed") << "overrides land before the component wakes";
    EXPECT_EQ(Child(row, "Rack")->transform().localScale(), (Vector3{1, 2, 1}));
    // Compared exactly, not within a tolerance: passing the rotation through Euler angles and back
    // while writing the scale could shift its last bits.
    EXPECT_EQ(Child(row, "Rack")->transform().localRotation(), Quaternion::Euler({0, 0, 123.4f}))
        << "a scale override leaves the rotation exactly as it was";

    // The same paths read the values back.
    json value;
    std::string error;
    // Parse returns an optional-like result that is dereferenced directly because the literal path
    // is known to be well formed. The path is resolved from row, just as the overrides were.
    ASSERT_TRUE(ReadProperty(*row, *PropertyPath::Parse("Rack:Rack.slots[1].count"), value, error))
        << error;
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(
        ReadProperty(*row, *PropertyPath::Parse("Button/Icon:Transform.scale.y"), value, error))
        << error;
    // No override touched this scale, so reading also works for values that come from the template
    // or the defaults.
    EXPECT_EQ(value, 1.0);
}

TEST_F(ContentOverride, AnInstanceIsWrittenBackAsOnlyWhatDiffers) {
    // The position stands beside "overrides" as a key of the use itself, and the write-back has to
    // put it there again rather than turn it into a Transform override.
    json use = {{"template", "ui/button"},
                {"name", "Buy"},
                {"position", {0, -150, 0}},
                {"overrides",
                 {{"Label:Text.text", "Buy"},
                  {"Icon:Image.sprite", "icons/coin"},
                  {":RectTransform.offsetMax.x", 240},
                  {":RectTransform.offsetMin", {-240, -70}},
                  {"Icon:Transform.scale.x", 1.5},
                  {"Icon:GameObject.active", false}}}};
    GameObject* root = Build("ui/shop", {{"name", "Shop"}, {"children", {use}}});
    ASSERT_NE(root, nullptr);
    GameObject* buy = Child(root, "Buy");
    std::vector<std::string> unexpressed;
    // The round trip must reproduce the JSON that built the button, including how fine each path
    // is: offsetMax comes back as offsetMax.x because y still equals the template's 55, while
    // offsetMin comes back as a whole vector. The order of keys doesn't matter, since
    // nlohmann::json keeps object keys sorted.
    EXPECT_EQ(lib.WriteNested(*buy, "ui/button", &unexpressed), use);
    EXPECT_TRUE(unexpressed.empty()) << ::testing::PrintToString(unexpressed);

    // A fresh use writes only its template id; a changed list element is written alone.
    GameObject* plain = lib.Instantiate(game.scene(), "ui/button", {}, {}, nullptr);
    EXPECT_EQ(lib.WriteNested(*plain, "ui/button"), (json{{"template", "ui/button"}}));
    // The text is changed on the live object, not through an override, which shows that
    // WriteNested compares current state with the template instead of repeating the overrides it
    // was built from.
    Child(plain, "Label")->GetComponent<Text>()->SetText("changed at run time");
    EXPECT_EQ(lib.WriteNested(*plain, "ui/button")["overrides"],
              (json{{"Label:Text.text", "changed at run time"}}));

    // What overrides cannot say is named, not dropped in silence.
    game.scene().CreateObject("Extra", Child(plain, "Icon"));
    // The vector was still empty after the first write, so the single entry comes from this call.
    // The changed label is not listed because an override can express it; an added child can't be
    // expressed.
    lib.WriteNested(*plain, "ui/button", &unexpressed);
    ASSERT_EQ(unexpressed.size(), 1u);
    EXPECT_EQ(unexpressed[0], "Icon: its children differ from the template's");
}

// Sorted by key, "Icon:GameObject.name" comes before "Icon:Image.sprite". Applied in that order,
// the rename would leave no object called Icon for the sprite path to find, so renames have to
// wait until the other paths are resolved.
TEST_F(ContentOverride, RenamesApplyAfterThePathsThatUseTheOldName) {
    json tree = {{"name", "Panel"},
                 {"children",
                  {{{"template", "ui/button"},
                    {"overrides",
                     {{"Icon:GameObject.name", "Coin"}, {"Icon:Image.sprite", "icons/coin"}}}}}}};
    GameObject* root = Build("ui/panel", tree);
    ASSERT_NE(root, nullptr);
    // The use gives no name of its own, so the object keeps the name Button from the template's
    // root.
    GameObject* coin = Child(root, "Button/Coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->GetComponent<Image>()->sprite(), "icons/coin");
}

TEST_F(ContentOverride, ReferencesNameAComponentInTheSameSyntax) {
    // "Both" holds two graphics; the path's component part says which one is meant.
    auto panel = [](const char* target) {
        // Only the reference text varies between the cases. Image is listed before Text on "Both",
        // and the checks below depend on that order.
        return json{{"name", "Panel"},
                    {"components", {{{"type", "Button"}, {"targetGraphic", target}}}},
                    {"children",
                     {{{"name", "Both"},
                       {"components",
                        {{{"type", "RectTransform"}}, {{"type", "Image"}}, {{"type", "Text"}}}}}}}};
    };
    GameObject* root = Build("ui/text_target", panel("Both:Text"));
    ASSERT_NE(root, nullptr);
    // Without the component part the Image would be chosen, as the next case shows, so this result
    // proves that ":Text" was honoured.
    EXPECT_EQ(root->GetComponent<Button>()->targetGraphic(),
              Child(root, "Both")->GetComponent<Text>());
    root = Build("ui/first_target", panel("Both"));
    ASSERT_NE(root, nullptr);
    // With no component part, the first component of a fitting kind wins. RectTransform comes
    // earlier in the list but is passed over, since it isn't a kind targetGraphic accepts.
    EXPECT_EQ(root->GetComponent<Button>()->targetGraphic(),
              Child(root, "Both")->GetComponent<Image>());

    // A name with a colon in it is still found by its plain path, as copies write it.
    json colon = panel("Slot:1");
    // The child must be renamed to match the target, otherwise "Slot:1" could be read only as a
    // component "1" on an object "Slot", and neither exists here.
    colon["children"][0]["name"] = "Slot:1";
    root = Build("ui/colon_target", colon);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetComponent<Button>()->targetGraphic(),
              Child(root, "Slot:1")->GetComponent<Image>());

    // Pairs of a reference text and a fragment of the message it must cause: a component the
    // object lacks, one of the wrong kind, a path that goes on to a field, and an object that
    // doesn't exist.
    const std::pair<const char*, const char*> bad[] = {
        {"Both:Button", "object 'Both' has no Button component"},
        {"Both:RectTransform",
         "object 'Both' has a RectTransform, which is not of the needed kind"},
        {"Both:Text.text", "names an object or a component, not a field"},
        {"Nowhere:Text", "no object 'Nowhere' in template"},
    };
    for (auto [target, problem] : bad) {
        errors.clear();
        // The same id can be used in each round because a refused template isn't kept in the
        // library.
        EXPECT_FALSE(lib.AddTemplate("ui/bad", panel(target), errors, "templates/ui/bad.json"))
            << target;
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_NE(errors[0].find("templates/ui/bad.json: components[0](Button).targetGraphic: "),
                  std::string::npos)
            << errors[0];
        EXPECT_NE(errors[0].find(problem), std::string::npos) << errors[0];
    }
}

struct BadOverride {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // characters GoogleTest accepts there.
    const char* name;
    // Held as plain json rather than a map, so that a case can also pass something that isn't an
    // object, such as the array [1].
    json overrides;
    const char* where;    // the path inside the file the message must name
    const char* problem;  // and what is wrong
};

class ContentOverrideErrors : public ContentOverride,
                              public ::testing::WithParamInterface<BadOverride> {};

// The override sits on the first child of a small panel, which is why the locations start with
// children[0]. Each case has one fault and must give exactly one message, so a fault may not set
// off follow-up errors.
TEST_P(ContentOverrideErrors, NameFilePathAndProblem) {
    const BadOverride& c = GetParam();
    json tree = {{"name", "Panel"},
                 {"children", {{{"template", "ui/button"}, {"overrides", c.overrides}}}}};
    errors.clear();
    EXPECT_FALSE(lib.AddTemplate("ui/bad", tree, errors, "templates/ui/bad.json"));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    const std::string& e = errors[0];
    // rfind with start position 0 can match only at the beginning, so this checks that the message
    // starts with the file name.
    EXPECT_EQ(e.rfind("templates/ui/bad.json: ", 0), 0u) << e;
    EXPECT_NE(e.find(c.where), std::string::npos) << e;
    EXPECT_NE(e.find(c.problem), std::string::npos) << e;
    EXPECT_FALSE(lib.HasTemplate("ui/bad"));
}

// The cases fail at different stages: the path's syntax, the object, the component type, the
// component on that object, the field, a part of the field, and finally the value's type or the
// reference it names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentOverrideErrors,
    ::testing::Values(BadOverride{"MissingObject",
                                  {{"Frame/Title:Text.text", "x"}},
                                  "children[0].overrides[\"Frame/Title:Text.text\"]",
                                  "no object 'Frame/Title' in template 'ui/button'"},
                      BadOverride{"UnknownComponentType",
                                  {{"Label:Txt.text", "x"}},
                                  "overrides[\"Label:Txt.text\"]",
                                  "unknown component type 'Txt'"},
                      BadOverride{"ComponentNotOnObject",
                                  {{"Label:Button.interactable", false}},
                                  "overrides[\"Label:Button.interactable\"]",
                                  "object 'Label' has no Button component"},
                      BadOverride{"MissingField",
                                  {{"Label:Text.txt", "x"}},
                                  "overrides[\"Label:Text.txt\"]",
                                  "unknown field 'txt'"},
                      BadOverride{"MissingSubField",
                                  {{":RectTransform.offsetMax.q", 1}},
                                  "overrides[\":RectTransform.offsetMax.q\"]",
                                  "has no field 'q'"},
                      BadOverride{"WrongValueType",
                                  {{"Label:Text.fontSize", "big"}},
                                  "overrides[\"Label:Text.fontSize\"]",
                                  "expected a number, found \"big\""},
                      BadOverride{"WrongElementType",
                                  {{"Icon:Transform.scale.x", "a"}},
                                  "overrides[\"Icon:Transform.scale.x\"]",
                                  "expected a number, found \"a\""},
                      BadOverride{"IndexIntoNonList",
                                  {{"Label:Text.text[0]", "x"}},
                                  "overrides[\"Label:Text.text[0]\"]",
                                  "is not a list"},
                      BadOverride{"NotAPath",
                                  {{"Label:Text..text", "x"}},
                                  "overrides[\"Label:Text..text\"]",
                                  "not a property path"},
                      BadOverride{"NoField",
                                  {{"Label:Text", "x"}},
                                  "overrides[\"Label:Text\"]",
                                  "names no field"},
                      BadOverride{"TypeIsNotAField",
                                  {{"Label:Text.type", "Image"}},
                                  "overrides[\"Label:Text.type\"]",
                                  "cannot be overridden"},
                      BadOverride{"ReferenceToNothing",
                                  {{":Button.targetGraphic", "Nowhere"}},
                                  "overrides[\":Button.targetGraphic\"]",
                                  "no object 'Nowhere'"},
                      BadOverride{"NotAnObject", json::array({1}), "children[0].overrides",
                                  "expected an object"}),
    [](const ::testing::TestParamInfo<BadOverride>& info) { return std::string(info.param.name); });

// Every fault deep inside a component's fields is told with the whole path to it: list
// elements as [i], struct fields and map keys after a dot (a key that itself starts with '['
// follows directly), and the object's place in the tree before the component.
TEST_F(ContentOverride, FieldFaultsNameTheirWholePath) {
    // Several faults in one template, mixed with valid entries such as slots[0] and the weight
    // "w", which must give no message. The child's "slots" is an object where a list is needed.
    json tree = {
        {"name", "Root"},
        {"components",
         {{{"type", "Rack"},
           {"slots", {{{"label", "a"}, {"count", 1}}, {{"label", "b"}, {"count", "x"}, {"extra", 1}}}},
           {"points", {{1, 2, 3}, {1}}},
           {"weights", {{"[odd]", "heavy"}, {"w", 1}, {"v", true}}}}}},
        {"children",
         {{{"name", "Kid"}, {"components", {{{"type", "Rack"}, {"slots", json::object()}}}}}}}};
    errors.clear();
    EXPECT_FALSE(lib.AddTemplate("ui/rack", tree, errors, "templates/ui/rack.json"));
    // The order is part of the expectation: fields follow Rack::Visit (slots, points, weights), an
    // unknown key comes after the known fields of its struct, map keys come sorted ("[odd]" before
    // "v"), and children follow the components of their parent.
    const std::vector<std::string> expected = {
        "templates/ui/rack.json: components[0](Rack).slots[1].count: expected a whole number, "
        "found \"x\"",
        "templates/ui/rack.json: components[0](Rack).slots[1]: unknown field 'extra'",
        "templates/ui/rack.json: components[0](Rack).points[1]: expected [x, y, z], found [1]",
        "templates/ui/rack.json: components[0](Rack).weights[odd]: expected a number, found "
        "\"heavy\"",
        "templates/ui/rack.json: components[0](Rack).weights.v: expected a number, found true",
        "templates/ui/rack.json: children[0].components[0](Rack).slots: expected a list, found {}",
    };
    // Comparing the whole vector also catches extra or missing messages, for instance if reading
    // stopped at the first fault.
    EXPECT_EQ(errors, expected) << ::testing::PrintToString(errors);
}

TEST(PropertyPathParse, SplitsObjectComponentAndField) {
    struct Case {
        const char* text;
        const char* object;
        const char* component;
        const char* field;
    };
    // The first column is both the input and the expected ToString result. An empty object part
    // means the path begins with a colon; empty component and field parts mean the path names an
    // object, or an object's component, as reference values do.
    const Case cases[] = {
        {"Frame/Title:Text.text", "Frame/Title", "Text", "text"},
        {"Box:RectTransform.offsetMax.x", "Box", "RectTransform", "offsetMax.x"},
        {":Image.color.a", "", "Image", "color.a"},
        {"Row:Rack.slots[2].holder", "Row", "Rack", "slots[2].holder"},
        {"Row:Rack.grid[1][0]", "Row", "Rack", "grid[1][0]"},
        {"../Sibling:Transform.position", "../Sibling", "Transform", "position"},
        {"Body/HandR", "Body/HandR", "", ""},
        {"Body:Weapon", "Body", "Weapon", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto p = PropertyPath::Parse(c.text, &error);
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(p) << c.text << ": " << error;
        EXPECT_EQ(p->object, c.object) << c.text;
        EXPECT_EQ(p->component, c.component) << c.text;
        EXPECT_EQ(p->FieldText(), c.field) << c.text;
        EXPECT_EQ(p->ToString(), c.text) << "round trip";
    }
    auto p = PropertyPath::Parse("A:B.list[12].x");
    ASSERT_TRUE(p);
    // The field splits into "list", index 12 and "x", so an index is a segment of its own. The
    // size is asserted before the segments are read, and two digits show that the whole number is
    // taken.
    ASSERT_EQ(p->field.size(), 3u);
    EXPECT_TRUE(p->field[1].IsIndex());
    EXPECT_EQ(p->field[1].index, 12u);
    EXPECT_EQ(p->field[2].name, "x");
}

TEST(PropertyPathParse, RefusesMalformedPaths) {
    // Grouped by fault: missing component or field names, an empty segment, an index that is
    // unclosed, not a number or negative, an index with no name before it, a name directly after a
    // bracket, and a colon or slash where neither may stand.
    for (const char* text : {"A:", "A:.x", "A:B.", "A:B..x", "A:B.x[", "A:B.x[a]", "A:B.x[-1]",
                             "A:B.[0]", "A:B.x[0]y", "A:B.x:y", "A:B/C.x"}) {
        std::string error;
        EXPECT_FALSE(PropertyPath::Parse(text, &error)) << text;
        // A refusal must also explain itself. The string is declared inside the loop, so a message
        // from an earlier path can't satisfy this check.
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace km
