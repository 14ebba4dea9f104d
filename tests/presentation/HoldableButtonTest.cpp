// A button held down repeats its tap: after half a second, then ten times a second, until
// the last pointer is released. Pointers go through the input layer as a player's do.
#include <gtest/gtest.h>

#include <vector>

#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/HoldableButton.h"

namespace km {
namespace {

class HoldableButtonTest : public ::testing::Test {
protected:
    HoldableButtonTest() {
        Screen::SetSize(1080, 1920);
        scene().CreateObject("Services")->AddComponent<Utils>();
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        button = scene().CreateObject("Plus", canvas);
        button->AddComponent<RectTransform>()->Place({0, 0}, {100, 100}, {200, 200}, {0, 0});
        button->AddComponent<Image>();
        auto* b = button->AddComponent<Button>();
        b->onClick.AddListener([this] {
            ++taps;
            tapTimes.push_back(Time::unscaledTimeAsDouble());
        });
        holdable = button->AddComponent<HoldableButton>();
        game.Step();
    }
    ~HoldableButtonTest() override { Screen::SetSize(540, 960); }
    Scene& scene() { return game.scene(); }

    // 20 ms frames make the repeat times land on frame boundaries.
    HeadlessGame game{[] {
        HeadlessGame::Options o;
        o.frameDelta = 0.02;
        return o;
    }()};
    GameObject* button = nullptr;
    HoldableButton* holdable = nullptr;
    int taps = 0;
    std::vector<double> tapTimes;
};

TEST_F(HoldableButtonTest, ShortTapIsOneTap) {
    Input::PointerDown(0, {200, 200});
    game.RunFor(0.2);
    Input::PointerUp(0, {200, 200});
    game.RunFor(1.0);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(holdable->isHolding, 0);
}

TEST_F(HoldableButtonTest, HoldingRepeatsAfterHalfASecondThenTenTimesASecondAndReleaseStops) {
    Input::PointerDown(0, {200, 200});
    game.Step();
    double pressed = Time::unscaledTimeAsDouble();
    game.RunFor(0.45);
    EXPECT_EQ(taps, 0) << "no repeat before the first wait";
    game.RunFor(0.6);
    // Each repeat is scheduled from the one before, so a frame's lateness may carry over.
    ASSERT_GE(tapTimes.size(), 5u);
    EXPECT_NEAR(tapTimes[0] - pressed, 0.5, 0.03);
    for (size_t i = 1; i < tapTimes.size(); ++i)
        EXPECT_NEAR(tapTimes[i] - tapTimes[i - 1], 0.1, 0.025) << "repeat " << i;
    Input::PointerUp(0, {200, 200});
    game.Step();
    int atRelease = taps;  // the release itself is an ordinary tap
    game.RunFor(1.0);
    EXPECT_EQ(taps, atRelease) << "no repeats after the release";
}

TEST_F(HoldableButtonTest, DisablingWhileHeldStopsTheRepeats) {
    Input::PointerDown(0, {200, 200});
    game.RunFor(0.6);
    ASSERT_GE(taps, 1);
    holdable->SetEnabled(false);
    int at = taps;
    game.RunFor(1.0);
    EXPECT_EQ(taps, at);
    EXPECT_EQ(holdable->isHolding, 0);
}

}  // namespace
}  // namespace km
