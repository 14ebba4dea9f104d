#pragma once
// A panel with nothing to show that stands in the UI stack for a screen which is not a
// window, such as the world map: opened in the stack when the map is shown, so the back key
// (or a tap on the current location) goes back on it, and going back returns to the game.
//
// The screen it stands for owns its closing: whatever way the map is left, the map takes
// this panel and its frame off the stack (MapManager::HideMap), so the panel is open exactly
// while the screen is offered.

#include <functional>

#include "presentation/AnimateUI.h"

namespace km {

class DummyBackUI : public AnimateUI {
public:
    KM_COMPONENT(DummyBackUI)

    // The way back to the game, set by the screen this panel stands for (the map sets its
    // ReturnToGame on its own instance). Unset: going back only undoes the stack frame.
    std::function<void()> returnToGame;
    // Set while the screen shows but is not offered yet (the map during a conquest's first
    // seconds): the panel holds the stack, so the back key neither asks to quit nor leaves,
    // and a press does nothing at all.
    bool holdBack = false;

    // While a window opened over the screen holds the top of the stack, the back key is that
    // window's: this panel lets the press pass. Otherwise it goes back on its frame (if the
    // stack still has it) and returns to the game.
    void StackBack() override;
};

}  // namespace km
