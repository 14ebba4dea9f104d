/*
 * Runs the Selectable's own press handling before raising the button's held events, and lets a
 * click through only while interactable.
 */
#include "engine/ui/Button.h"

namespace km {

KM_REGISTER_COMPONENT(Button);

void Button::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    onPointerDown.Invoke();
}

void Button::OnPointerUp(const PointerEvent& e) {
    Selectable::OnPointerUp(e);
    onPointerUp.Invoke();
}

void Button::OnPointerClick(const PointerEvent&) {
    if (IsInteractable()) onClick.Invoke();
}

}  // namespace km
