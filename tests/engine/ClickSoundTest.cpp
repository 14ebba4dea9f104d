// A button's sound declared in content: taps that click play it, presses that click nothing
// (a drag, a disabled button, a switched-off sound) stay silent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ClickSound.h"
#include "engine/ui/EventSystem.h"

namespace km {
namespace {

using nlohmann::json;

// A 1080 x 1920 screen with an overlay canvas at scale 1. The button fills (100, 100) to
// (500, 300); its sound sits on a holder object and names the button by path, as a template
// that nests a button does.
class ClickSoundTest : public ::testing::Test {
protected:
    ClickSoundTest() {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        Audio::Reset();
        Screen::SetSize(1080, 1920);
        Input::SetDragThreshold(10);
    }
    ~ClickSoundTest() override { Audio::Reset(); }

    static json Holder(json sound, bool withSource = true) {
        json comps = json::array(
            {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}}});
        if (withSource) comps.push_back({{"type", "AudioSource"}, {"clip", "tap"}});
        if (!sound.is_null()) comps.push_back(std::move(sound));
        return {{"name", "Holder"},
                {"components", comps},
                {"children",
                 {{{"name", "Button"},
                   {"components",
                    {{{"type", "RectTransform"},
                      {"anchorMin", {0, 0}},
                      {"anchorMax", {0, 0}},
                      {"offsetMin", {100, 100}},
                      {"offsetMax", {500, 300}}},
                     {{"type", "Image"}},
                     {{"type", "Button"}}}}}}}};
    }

    GameObject* Build(const json& holder) {
        std::vector<std::string> errors;
        json canvas = {{"name", "Canvas"},
                       {"components", {{{"type", "Canvas"}}, {{"type", "EventSystem"}}}},
                       {"children", {holder}}};
        EXPECT_TRUE(library.AddTemplate("test/click", canvas, errors))
            << ::testing::PrintToString(errors);
        GameObject* g = library.Instantiate(game.scene(), "test/click", {}, {}, nullptr);
        game.Step();
        return g;
    }

    size_t Taps() const {
        size_t n = 0;
        for (const Audio::Request& r : Audio::history()) n += r.name == "tap";
        return n;
    }

    HeadlessGame game{{}};
    ContentLibrary library;
};

TEST_F(ClickSoundTest, EveryTapThatClicksPlaysTheSourceOnce) {
    GameObject* root = Build(Holder({{"type", "ClickSound"}, {"button", "Holder/Button"}}));
    ASSERT_TRUE(root);
    int clicks = 0;
    root->transform()
        .Find("Holder/Button")
        ->gameObject()
        ->GetComponent<Button>()
        ->onClick.AddListener([&clicks] { ++clicks; });

    game.Tap({300, 200});
    game.Tap({300, 200});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Taps(), 2u);

    // A press that becomes a drag clicks nothing, and so sounds nothing.
    game.Drag({300, 200}, {300, 600}, 6);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Taps(), 2u);
    // A tap beside the button is nobody's click.
    game.Tap({700, 200});
    EXPECT_EQ(Taps(), 2u);
}

TEST_F(ClickSoundTest, SilentWhileTheButtonOrTheSoundIsOff) {
    GameObject* root = Build(Holder({{"type", "ClickSound"}, {"button", "Holder/Button"}}));
    ASSERT_TRUE(root);
    auto* button = root->transform().Find("Holder/Button")->gameObject()->GetComponent<Button>();
    auto* sound = root->transform().Find("Holder")->gameObject()->GetComponent<ClickSound>();

    button->SetInteractable(false);
    game.Tap({300, 200});
    EXPECT_EQ(Taps(), 0u) << "a button that cannot be pressed makes no sound";
    button->SetInteractable(true);

    sound->SetEnabled(false);
    game.Tap({300, 200});
    EXPECT_EQ(Taps(), 0u) << "a switched-off sound stays silent";
    // Switched on again it listens once, not once per time it was enabled.
    sound->SetEnabled(true);
    game.Tap({300, 200});
    EXPECT_EQ(Taps(), 1u);
}

TEST_F(ClickSoundTest, FindsTheButtonOnItsOwnObjectWhenNoneIsNamed) {
    json holder = Holder(nullptr, /*withSource=*/false);
    json& button = holder["children"][0];
    button["components"].push_back({{"type", "AudioSource"}, {"clip", "tap"}});
    button["components"].push_back({{"type", "ClickSound"}});
    ASSERT_TRUE(Build(holder));
    game.Tap({300, 200});
    EXPECT_EQ(Taps(), 1u);
}

TEST_F(ClickSoundTest, WithoutASourceTheClickStillWorksAndNothingPlays) {
    GameObject* root =
        Build(Holder({{"type", "ClickSound"}, {"button", "Holder/Button"}}, /*withSource=*/false));
    ASSERT_TRUE(root);
    int clicks = 0;
    root->transform()
        .Find("Holder/Button")
        ->gameObject()
        ->GetComponent<Button>()
        ->onClick.AddListener([&clicks] { ++clicks; });
    game.Tap({300, 200});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Audio::history().empty());
}

}  // namespace
}  // namespace km
