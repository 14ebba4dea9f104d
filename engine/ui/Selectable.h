#pragma once
// Base of the widgets a player presses (buttons, toggles, sliders): the interactable switch,
// the tint of a target graphic while pressed or disabled, and the CanvasGroups above it,
// any of which can switch off every widget of a window at once.

#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Pointer.h"

namespace km {

class GameObject;

class Selectable : public Component, public IPointerHandler {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    // Its own switch; IsInteractable also asks the groups above and the object's activity.
    bool interactable() const { return interactable_; }
    void SetInteractable(bool i);
    bool IsInteractable() const override;
    bool isPressed() const { return pressCount_ > 0; }

    // By default the graphic on the widget's own object.
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g) { target_ = Ref<Graphic>(g); }
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    // Whether every CanvasGroup at or above `g` (up to its canvas) lets widgets react.
    static bool GroupsAllowInteraction(const GameObject& g);

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnDisable() override;
    void LateUpdate() override { ApplyTint(); }
    void Visit(FieldVisitor& v) override;

protected:
    void ApplyTint();

private:
    bool interactable_ = true;
    int pressCount_ = 0;
    Ref<Graphic> target_;
};

}  // namespace km
