#include "engine/ui/Button.h"

#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(Button);

void Button::SetInteractable(bool i) {
    interactable_ = i;
    if (!i) pressCount_ = 0;
    ApplyTint();
}

Graphic* Button::targetGraphic() const {
    if (Graphic* g = target_.Get()) return g;
    return GetComponent<Graphic>();
}

void Button::ApplyTint() {
    Graphic* g = targetGraphic();
    if (!g) return;
    g->SetTint(!interactable_ ? disabledColor : pressCount_ > 0 ? pressedColor : normalColor);
}

void Button::OnPointerDown(const PointerEvent&) {
    ++pressCount_;
    ApplyTint();
    onPointerDown.Invoke();
}

void Button::OnPointerUp(const PointerEvent&) {
    if (pressCount_ > 0) --pressCount_;
    ApplyTint();
    onPointerUp.Invoke();
}

void Button::OnPointerClick(const PointerEvent&) {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnDisable() {
    pressCount_ = 0;
    ApplyTint();
}

void Button::Visit(FieldVisitor& v) {
    v.Field("interactable", interactable_);
    v.Field("targetGraphic", target_);
    v.Field("normalColor", normalColor);
    v.Field("pressedColor", pressedColor);
    v.Field("disabledColor", disabledColor);
}

}  // namespace km
