#pragma once
// The layout rectangle of a UI element, placed inside its parent's rectangle:
//   corners = parent corners blended by anchorMin / anchorMax, plus offsetMin / offsetMax;
//   the pivot (fractions of the rectangle from its bottom-left) is the point the object's
//   position, rotation and local scale refer to.
// Units are canvas units (reference pixels on an overlay canvas, world units on a world
// canvas). An element may rotate about its pivot (the transform's rotation about the view
// axis); rotation changes how it is drawn and hit, never its rectangle.
//
// The layout step writes the pivot's place to the Transform's local position, and a change
// of that position made elsewhere (an animation moving the element) is taken back there as a
// shift of both offsets, so either way of moving an element works. Queries (rect, toCanvas)
// compute from the current fields and never write.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/render/Affine2.h"
#include "engine/ui/Layout.h"

namespace km {

class Canvas;
class GameObject;
class Transform;

// The rectangle of the nearest RectTransform at or above `g`, in g's own space, and the map
// from g's space to the canvas root (objects without a RectTransform pass their parent's
// rectangle through, moved by their own local position and scale). Computed from the current
// fields; nothing is written.
struct UiNode {
    Rect rect;
    Affine2 toCanvas;
};
UiNode ResolveUiNode(GameObject& g);

class RectTransform : public Component, public LayoutSource {
public:
    KM_COMPONENT(RectTransform)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 offsetMin() const { return offsetMin_; }
    Vector2 offsetMax() const { return offsetMax_; }
    Vector2 pivot() const { return pivot_; }
    void SetAnchorMin(Vector2 v) { Set(anchorMin_, v); }
    void SetAnchorMax(Vector2 v) { Set(anchorMax_, v); }
    void SetAnchors(Vector2 min, Vector2 max) {
        Set(anchorMin_, min);
        Set(anchorMax_, max);
    }
    void SetOffsetMin(Vector2 v) { Set(offsetMin_, v); }
    void SetOffsetMax(Vector2 v) { Set(offsetMax_, v); }
    void SetOffsets(Vector2 min, Vector2 max) {
        Set(offsetMin_, min);
        Set(offsetMax_, max);
    }
    void SetPivot(Vector2 v) { Set(pivot_, v); }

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

    // The rectangle in its own space (origin at the pivot, before rotation and local scale),
    // from the current fields and the parents' rectangles.
    Rect rect() const;
    // Maps this rectangle's own space to its canvas's root space.
    Affine2 toCanvas() const;
    // The canvas this element belongs to (nearest above it, itself included).
    Canvas* canvas() const;

    // The rectangle this element takes inside a parent rectangle (given in the parent's own
    // space), in its own space; and where its pivot lies in the parent's space.
    Rect RectIn(Rect parent) const;
    Vector2 PivotIn(Rect parent) const;

    void OnEnable() override { LayoutChanged(); }
    void OnDisable() override { LayoutChanged(); }
    void Visit(FieldVisitor& v) override;

private:
    friend struct LayoutPass;
    friend UiNode ResolveUiNode(GameObject& g);
    void Set(Vector2& field, Vector2 v) {
        if (field.x == v.x && field.y == v.y) return;
        field = v;
        LayoutChanged();
    }
    // How far the transform was moved from where the layout step last put the pivot.
    Vector2 MovedSinceLayout() const;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f};
    Vector2 offsetMin_{-50, -50}, offsetMax_{50, 50};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 written_{};
    bool hasWritten_ = false;
};

// The map of a UI node's own space into its parent's: scale, then rotation about the view
// axis, then the move to `position` (the pivot's place in the parent's space).
Affine2 UiLocalMap(const Transform& t, Vector2 position);

}  // namespace km
