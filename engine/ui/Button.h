#pragma once
// A tappable element. A tap (down and up over the button) runs onClick; onPointerDown and
// onPointerUp serve buttons that act while held. While pressed or not interactable the
// target graphic (by default the graphic on the button's own object) is tinted.

#include "engine/Fields.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"

namespace km {

class Button : public Component, public IPointerHandler {
public:
    KM_COMPONENT(Button)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool i);
    bool IsInteractable() const override { return interactable_ && isActiveAndEnabled(); }
    bool isPressed() const { return pressCount_ > 0; }

    UiEvent onClick;
    UiEvent onPointerDown;
    UiEvent onPointerUp;

    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g) { target_ = Ref<Graphic>(g); }
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerClick(const PointerEvent& e) override;
    void OnDisable() override;
    void LateUpdate() override { ApplyTint(); }
    void Visit(FieldVisitor& v) override;

private:
    void ApplyTint();
    bool interactable_ = true;
    int pressCount_ = 0;
    Ref<Graphic> target_;
};

}  // namespace km
