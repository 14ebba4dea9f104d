/*
 * Answers what the groups above an object allow together, by walking up its parents to the canvas,
 * and reports to the layout side when a group joins or leaves.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"

namespace km {

KM_REGISTER_COMPONENT(CanvasGroup);

namespace {

// Calls f for every enabled group from `g` up to its canvas; stops when f returns false.
template <class F>
void ForGroupsAbove(const GameObject& g, F&& f) {
    for (const GameObject* node = &g; node; node = node->parent()) {
        for (auto& c : node->components())
            if (auto* group = ComponentCast<CanvasGroup>(c.get()))
                if (!group->IsDestroying() && group->enabled() && !f(*group)) return;
        // Tested after the node's components, so a group on the canvas's own object still counts.
        if (node->GetComponent<Canvas>()) return;
    }
}

}  // namespace

float CanvasGroup::AlphaAt(const GameObject& g) {
    float a = 1;
    ForGroupsAbove(g, [&](const CanvasGroup& group) {
        a *= group.alpha();
        return true;
    });
    return a;
}

bool CanvasGroup::InteractableAt(const GameObject& g) {
    bool on = true;
    // The assignment is also the return value, so the first group that says no ends the walk.
    ForGroupsAbove(g, [&](const CanvasGroup& group) { return on = group.interactable(); });
    return on;
}

bool CanvasGroup::BlocksRaycastsAt(const GameObject& g) {
    bool on = true;
    ForGroupsAbove(g, [&](const CanvasGroup& group) { return on = group.blocksRaycasts(); });
    return on;
}

void CanvasGroup::OnEnable() {
    LayoutSource::NoteChange();
}
void CanvasGroup::OnDisable() {
    LayoutSource::NoteChange();
}

void CanvasGroup::Visit(FieldVisitor& v) {
    v.Field("alpha", alpha_);
    v.Field("interactable", interactable_);
    v.Field("blocksRaycasts", blocksRaycasts_);
    // Reading writes the field directly, past SetAlpha, so the range is enforced again here.
    alpha_ = std::clamp(alpha_, 0.0f, 1.0f);
}

}  // namespace km
