#pragma once
// The layout rectangle of a UI element, placed inside its parent's rectangle:
//   corners = parent corners blended by anchorMin / anchorMax, plus offsetMin / offsetMax;
//   the pivot (fractions of the rectangle from its bottom-left) is the point the object's
//   position and local scale refer to.
// Units are canvas units (reference pixels on an overlay canvas, world units on a world
// canvas). Rotation of UI elements is not supported: only position and scale apply.
//
// The computed position is written to the Transform's local position, and a change of that
// position made elsewhere (an animation moving the element) is taken back as a shift of both
// offsets, so either way of moving an element works.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/render/Affine2.h"

namespace km {

class Canvas;

class RectTransform : public Component {
public:
    KM_COMPONENT(RectTransform)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 offsetMin() const { return offsetMin_; }
    Vector2 offsetMax() const { return offsetMax_; }
    Vector2 pivot() const { return pivot_; }
    void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin_ = min; anchorMax_ = max; }
    void SetOffsetMin(Vector2 v) { offsetMin_ = v; }
    void SetOffsetMax(Vector2 v) { offsetMax_ = v; }
    void SetOffsets(Vector2 min, Vector2 max) { offsetMin_ = min; offsetMax_ = max; }
    void SetPivot(Vector2 v) { pivot_ = v; }

    // The pivot's distance from the anchors' reference point, and the size beyond the
    // anchors' span (the usual way to place a fixed-size element).
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    Vector2 sizeDelta() const { return offsetMax_ - offsetMin_; }
    void SetSizeDelta(Vector2 s);
    // Anchored at one point with this size, the pivot at that point plus `position`.
    void Place(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot = {0.5f, 0.5f});
    // Filling the parent, inset by the given margins.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    // The rectangle in its own space (origin at the pivot, before the local scale).
    Rect rect();
    // Maps this rectangle's own space to its canvas's root space.
    Affine2 toCanvas();
    // The canvas this element belongs to (nearest above it, itself included).
    Canvas* canvas() const;

    void Visit(FieldVisitor& v) override;

    // ---- layout internals, used by Canvas while it walks its tree ----
    // Computes the rectangle inside a parent rectangle (given in the parent's own space) and
    // syncs the transform's local position.
    Rect Resolve(Rect parentRect);

private:
    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f};
    Vector2 offsetMin_{-50, -50}, offsetMax_{50, 50};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 written_{};
    bool hasWritten_ = false;
    Rect rect_;
};

// The rectangle of the nearest RectTransform at or above `g`, in g's own space, and the map
// from g's space to the canvas root (objects without a RectTransform pass their parent's
// rectangle through, moved by their own local position and scale).
struct UiNode {
    Rect rect;
    Affine2 toCanvas;
};
UiNode ResolveUiNode(class GameObject& g);

}  // namespace km
