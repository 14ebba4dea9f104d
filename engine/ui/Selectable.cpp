/*
 * Turns an on/off switch and a count of presses into the tint of one graphic. Presses raise the
 * count, releases lower it, and disabling clears it. The tint is also recomputed in LateUpdate,
 * which is how a change in a group above shows without a call to the widget.
 */
#include "engine/ui/Selectable.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace km {

void Selectable::SetInteractable(bool i) {
    interactable_ = i;
    // A release still to come finds 0, and the guard in OnPointerUp keeps it there.
    if (!i) pressCount_ = 0;
    ApplyTint();
}

bool Selectable::GroupsAllowInteraction(const GameObject& start) {
    // Every selectable asks this every frame: one look at each object's components finds both
    // its first group and whether it is the canvas, where the walk ends.
    for (const GameObject* g = &start; g; g = g->parent()) {
        CanvasGroup* group = nullptr;
        bool canvas = false;
        for (auto& c : g->components()) {
            if (c->IsDestroying()) continue;
            if (!group) group = ComponentCast<CanvasGroup>(c.get());
            canvas = canvas || ComponentCast<Canvas>(c.get());
        }
        // Tested before the canvas ends the walk, so a group on the canvas's own object counts.
        if (group && group->enabled() && !group->interactable()) return false;
        if (canvas) break;
    }
    return true;
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && GroupsAllowInteraction(*gameObject());
}

Graphic* Selectable::targetGraphic() const {
    if (Graphic* g = target_.Get()) return g;
    return GetComponent<Graphic>();
}

void Selectable::ApplyTint() {
    Graphic* g = targetGraphic();
    if (!g) return;
    // Unlike IsInteractable this leaves out isActiveAndEnabled, so OnDisable falls back to
    // normalColor if nothing else blocks the widget.
    bool usable = interactable_ && GroupsAllowInteraction(*gameObject());
    g->SetTint(!usable ? disabledColor : pressCount_ > 0 ? pressedColor : normalColor);
}

void Selectable::OnPointerDown(const PointerEvent&) {
    // With two fingers down, lifting one takes 2 to 1 and the widget stays pressed.
    ++pressCount_;
    ApplyTint();
}

void Selectable::OnPointerUp(const PointerEvent&) {
    if (pressCount_ > 0) --pressCount_;
    ApplyTint();
}

void Selectable::OnDisable() {
    pressCount_ = 0;
    ApplyTint();
}

void Selectable::Visit(FieldVisitor& v) {
    v.Field("interactable", interactable_);
    v.Field("targetGraphic", target_);
    v.Field("normalColor", normalColor);
    v.Field("pressedColor", pressedColor);
    v.Field("disabledColor", disabledColor);
}

}  // namespace km
