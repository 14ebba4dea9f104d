// Render and UI components declared in content: fields load by name, references inside a
// template resolve, and copies keep every field.
#include <gtest/gtest.h>

#include "engine/Content.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

// The tree both tests start from; each changes its own copy before registering it. They patch it
// by index, so the order matters: components[0] is the Canvas, children[0] is Ring, and Ring's
// components[1] is its Image.
nlohmann::json PanelTemplate() {
    using nlohmann::json;
    // nlohmann::json turns a brace list made up of pairs that start with a string into an object
    // and other lists into an array. So {{"type", "RectTransform"}} is an object, while {0.46,
    // 0.19} is an array. Adding or dropping a brace level changes the shape of the data without a
    // compile error.
    return json{
        {"name", "Panel"},
        {"components",
         {{{"type", "Canvas"}, {"renderMode", "WorldSpace"}, {"sortingLayer", "Foreground"}, {"sortingOrder", 4}},
          {{"type", "RectTransform"}, {"offsetMin", {-2, -1}}, {"offsetMax", {2, 1}}}}},
        {"children",
         {{{"name", "Ring"},
           {"components",
            {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}},
             {{"type", "Image"}, {"sprite", "fx/ring"}}}}},
          {{"name", "Upgrade"},
           {"components",
            {{{"type", "RectTransform"}},
             {{"type", "Text"}, {"text", "<space=1em>upgrade"}, {"fontSize", 0.4}, {"alignment", "Right"},
              {"autoSize", true}, {"fontSizeMin", 0.1}, {"fontSizeMax", 0.5}},
             {{"type", "Button"}, {"interactable", false}, {"targetGraphic", "Ring"}}}}},
          {{"name", "Body"},
           {"components",
            {{{"type", "SpriteRenderer"}, {"sprite", "rigs/knight/torso"}, {"flipX", true}, {"pivot", {0.46, 0.19}},
              {"size", {0.6, 0.2}}, {"color", {1, 0.5, 0.5, 1}}},
             {{"type", "ParticleSystem"}, {"sprite", "fx/flame"}, {"rateOverTime", 12},
              {"startLifetime", {{"min", 0.5}, {"max", 0.9}}}, {"bursts", {{{"time", 0}, {"count", 5}}}},
              {"simulationSpace", "World"}, {"colorOverLifetime", {{{"time", 0}, {"color", {1, 1, 1, 1}}}}}}}}}}}};
}

TEST(UiContent, TemplatesDeclareRenderAndUiComponents) {
    HeadlessGame game{{}};
    ContentLibrary lib;
    std::vector<std::string> errors;
    nlohmann::json tree = PanelTemplate();
    // Replaces the whole Image entry rather than merging into it, which is why type and sprite are
    // given again beside the fill fields.
    tree["children"][0]["components"][1] = {{"type", "Image"},          {"sprite", "fx/ring"},
                                            {"imageType", "Filled"},     {"fillMethod", "Radial360"},
                                            {"fillAmount", 0.25}};
    // Registration fills the error list, so a failure here prints which values were refused.
    ASSERT_TRUE(lib.AddTemplate("ui/panel", tree, errors)) << ::testing::PrintToString(errors);
    GameObject* panel = lib.Instantiate(game.scene(), "ui/panel", {}, {}, nullptr);
    ASSERT_NE(panel, nullptr);
    auto* canvas = panel->GetComponent<Canvas>();
    EXPECT_EQ(canvas->renderMode(), CanvasMode::WorldSpace);
    EXPECT_EQ(canvas->sortingOrder(), 4);
    // The width comes from the offsets alone: 2 - (-2) = 4.
    EXPECT_EQ(canvas->rootRect().width, 4);
    GameObject* upgrade = panel->transform().Find("Upgrade")->gameObject();
    auto* button = upgrade->GetComponent<Button>();
    EXPECT_FALSE(button->interactable());
    // The template names its target only as "Ring", which is a sibling of the button and not its
    // child. The pointer comparison shows that the name resolved to the Image inside this very
    // instance.
    EXPECT_EQ(button->targetGraphic(), panel->transform().Find("Ring")->gameObject()->GetComponent<Image>());
    auto* text = upgrade->GetComponent<Text>();
    EXPECT_EQ(text->text(), "<space=1em>upgrade");
    EXPECT_EQ(text->alignment(), TextAlign::Right);
    EXPECT_TRUE(text->block().autoSize);
    auto* ring = panel->transform().Find("Ring")->gameObject()->GetComponent<Image>();
    EXPECT_EQ(ring->type(), ImageType::Filled);
    EXPECT_EQ(ring->fillMethod(), FillMethod::Radial360);
    // These fill settings come from the entry patched in above; the plain template has none.
    EXPECT_FLOAT_EQ(ring->fillAmount(), 0.25f);

    // A copy carries every field, the custom size included.
    GameObject* body = panel->transform().Find("Body")->gameObject();
    // Clones only the Body child, away from the panel, so its values must come from the components
    // themselves.
    GameObject* copy = Clone(*body);
    auto* s = copy->GetComponent<SpriteRenderer>();
    EXPECT_EQ(s->sprite(), "rigs/knight/torso");
    EXPECT_TRUE(s->flipX());
    // The custom size is a state of its own beside the numbers, and a copy has to carry both.
    EXPECT_TRUE(s->hasCustomSize());
    EXPECT_EQ(s->size(), (Vector2{0.6f, 0.2f}));
    EXPECT_EQ(s->color(), (Color{1, 0.5f, 0.5f, 1}));
    auto* p = copy->GetComponent<ParticleSystem>();
    EXPECT_EQ(p->simulationSpace, SimulationSpace::World);
    EXPECT_FLOAT_EQ(p->startLifetime.max, 0.9f);
    // Guards the index below: an empty list would make bursts[0] undefined.
    ASSERT_EQ(p->bursts.size(), 1u);
    EXPECT_EQ(p->bursts[0].count, 5);
}

TEST(UiContent, BadValuesAreNamed) {
    HeadlessGame game{{}};
    ContentLibrary lib;
    std::vector<std::string> errors;
    nlohmann::json tree = PanelTemplate();
    // Spoils one enum name and leaves the rest of the tree valid, so the first error can only be
    // about this field.
    tree["components"][0]["renderMode"] = "Sideways";
    // The bad value is refused at registration, before anything is instantiated.
    EXPECT_FALSE(lib.AddTemplate("ui/bad", tree, errors));
    ASSERT_FALSE(errors.empty());
    // The message must contain the field's name, so that whoever wrote the content can find the
    // value.
    EXPECT_NE(errors[0].find("renderMode"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace km
