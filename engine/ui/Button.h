#pragma once
// A tappable element. A tap (down and up over the button, without turning into a drag) runs
// onClick; onPointerDown and onPointerUp serve buttons that act while held. While pressed or
// not interactable the target graphic (by default the graphic on the button's own object) is
// tinted.

#include "engine/ui/Selectable.h"

namespace km {

class Button : public Selectable {
public:
    KM_COMPONENT(Button)

    UiEvent onClick;
    UiEvent onPointerDown;
    UiEvent onPointerUp;

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerClick(const PointerEvent& e) override;
};

}  // namespace km
