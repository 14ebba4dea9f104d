#pragma once
// Fades and disables a whole UI subtree at once: the canvas multiplies every graphic's drawn
// alpha by the product of the CanvasGroup alphas above it, and pointers pass through a
// subtree whose group does not block raycasts (a window fading out stops catching taps).
// A disabled group has no effect. The values are read when a frame is drawn or a pointer
// tested, so animating them costs no layout.

#include <algorithm>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class GameObject;

class CanvasGroup : public Component {
public:
    KM_COMPONENT(CanvasGroup)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    float alpha() const { return alpha_; }
    void SetAlpha(float a) { alpha_ = std::clamp(a, 0.0f, 1.0f); }
    // Whether buttons and other selectables below it react.
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on) { interactable_ = on; }
    // Whether graphics below it catch pointers at all.
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool on) { blocksRaycasts_ = on; }

    // What the enabled groups at and above `g` (up to its canvas) allow together.
    static float AlphaAt(const GameObject& g);
    static bool InteractableAt(const GameObject& g);
    static bool BlocksRaycastsAt(const GameObject& g);

    // The canvas keeps the list of groups in its tree: joining or leaving it is a change.
    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
};

}  // namespace km
