#include "engine/ui/Selectable.h"

#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace km {

namespace {

// What a component is to the walk below, found once per class with one look-up where two
// casts were: the walk asks it of every component above every selectable every frame.
enum : uint8_t { kKnown = 1, kGroup = 2, kCanvas = 4 };
uint8_t KindOf(Component& c) {
    thread_local std::vector<uint8_t> kinds;
    const uint32_t slot = c.TypeSlot();
    if (slot >= kinds.size()) kinds.resize(slot + 1, 0);
    uint8_t& kind = kinds[slot];
    if (!kind)
        kind = static_cast<uint8_t>(kKnown | (ComponentCast<CanvasGroup>(&c) ? kGroup : 0) |
                                    (ComponentCast<Canvas>(&c) ? kCanvas : 0));
    return kind;
}

}  // namespace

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
            const uint8_t kind = KindOf(*c);
            if (!group && (kind & kGroup)) group = ComponentCast<CanvasGroup>(c.get());
            canvas = canvas || (kind & kCanvas);
        }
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
