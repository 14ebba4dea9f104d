#include "presentation/DummyGameExitUI.h"

#include "core/GameManager.h"
#include "presentation/UIStack.h"

namespace km {

KM_REGISTER_COMPONENT(DummyGameExitUI);

namespace {
// The game state's dimming background is up while a full-screen pop-up shows, and back then
// belongs to that pop-up. Without a game state, or without the panel, none is open.
bool DimmingBackgroundOpen(const GameManager* state) {
    if (!state) return false;
    const AnimateUI* background = state->blackBackground.Get();
    return background && background->isOpen;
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
