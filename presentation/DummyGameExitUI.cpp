#include "presentation/DummyGameExitUI.h"

#include "core/GameManager.h"
#include "presentation/UIStack.h"

namespace km {

KM_REGISTER_COMPONENT(DummyGameExitUI);

namespace {
// The game state's dimming background, when the game state has one: it is up while a
// full-screen pop-up shows, and back then belongs to that pop-up. Without a game state, or
// before the game state carries the panel, there is no background to be open.
template <class State>
bool DimmingBackgroundOpen(const State* state) {
    if constexpr (requires { state->blackBackground.Get(); }) {
        if (state)
            if (const AnimateUI* background = state->blackBackground.Get())
                return background->isOpen;
    }
    return false;
}
}  // namespace

void DummyGameExitUI::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("exitGame", exitGame);
}

void DummyGameExitUI::OnBack() {
    if (UIStack::Default().Peek()) return;
    if (DimmingBackgroundOpen(GameManager::Instance())) return;
    if (IsSoleOpen(kConsentCategory)) return;
    if (AnimateUI* dialog = exitGame.Get()) dialog->OpenInStack();
}

}  // namespace km
