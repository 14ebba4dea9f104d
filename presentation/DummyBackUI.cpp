#include "presentation/DummyBackUI.h"

#include "presentation/UIStack.h"

namespace km {

KM_REGISTER_COMPONENT(DummyBackUI);

void DummyBackUI::StackBack() {
    if (holdBack) return;
    UIStack& stack = AssignedStack();
    if (!IsTopOfStack() && stack.Holds(this)) return;
    AnimateUI::StackBack();
    if (returnToGame) {
        // Held by value: leaving the map may replace the hook.
        std::function<void()> back = returnToGame;
        back();
    } else if (isOpen) {
        CloseUI();
    }
}

}  // namespace km
