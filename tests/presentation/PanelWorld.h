#pragma once
// A headless scene for panel tests: timeouts, an event system and an overlay canvas whose
// units are the 540 x 960 screen's pixels (origin bottom-left), with the panels' shared state
// (the stack, the sole categories) put back before and after each test. Frames are 50 ms, so
// a 0.3 s animation takes six of them.

#include <gtest/gtest.h>

#include <string>

#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIStack.h"
#include "support/GameGlobals.h"

namespace km::test {

inline void ResetPanelState() {
    UIStack::Default().ClearStack();
    AnimateUI::openSoles.clear();
    AnimateUI::animationTime = 0.3f;
}

class PanelWorld : public ::testing::Test {
protected:
    static constexpr double kFrame = 0.05;

    PanelWorld() {
        ResetPanelState();
        Screen::SetSize(540, 960);
        game = std::make_unique<HeadlessGame>([] {
            HeadlessGame::Options o;
            o.frameDelta = kFrame;
            return o;
        }());
        scene().CreateObject("Services")->AddComponent<Utils>();
        scene().CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvas = scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>()->SetReferenceResolution({540, 960});
        game->Step();
    }
    ~PanelWorld() override {
        game.reset();
        ResetPanelState();
        Time::SetTimeScale(1);
    }

    Scene& scene() { return game->scene(); }

    // A panel on a rectangle of the canvas (x, y of its bottom-left corner, pivot at its
    // centre), with an image as its own graphic; not yet updated.
    template <class T = AnimateUI>
    T* MakePanel(const std::string& name, AnimType type, Rect r = {170, 380, 200, 100},
                 GameObject* parent = nullptr) {
        GameObject* g = scene().CreateObject(name, parent ? parent : canvas);
        g->AddComponent<RectTransform>()->Place({0, 0}, {r.x + r.width / 2, r.y + r.height / 2},
                                                {r.width, r.height});
        g->AddComponent<Image>();
        T* panel = g->AddComponent<T>();
        panel->animationType = type;
        return panel;
    }

    // A button filling a rectangle of the canvas that counts its taps.
    Button* MakeButton(const std::string& name, Rect r, int& taps, GameObject* parent = nullptr) {
        GameObject* g = scene().CreateObject(name, parent ? parent : canvas);
        g->AddComponent<RectTransform>()->Place({0, 0}, {r.x, r.y}, {r.width, r.height}, {0, 0});
        g->AddComponent<Image>();
        auto* b = g->AddComponent<Button>();
        b->onClick.AddListener([&taps] { ++taps; });
        return b;
    }

    void RunFor(double seconds) { game->RunFor(seconds); }

    FreshGameGlobals globals;
    std::unique_ptr<HeadlessGame> game;
    GameObject* canvas = nullptr;
};

}  // namespace km::test
