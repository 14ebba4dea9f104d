#include "presentation/DummyBackUI.h"

namespace km {

KM_REGISTER_COMPONENT(DummyBackUI);

void DummyBackUI::StackBack() {
    AnimateUI::StackBack();
    if (returnToGame) {
        // Held by value: leaving the map may replace the hook.
        std::function<void()> back = returnToGame;
        back();
    }
}

}  // namespace km
