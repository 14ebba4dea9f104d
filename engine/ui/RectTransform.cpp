/*
 * Turns anchors, offsets and pivot into rectangles and into maps to the canvas. The setters here
 * express positions and sizes as offsets, the stored form, and report changes through Set. Queries
 * go the other way: ResolveUiNode climbs to the nearest Canvas, then works back down, fitting each
 * rectangle into its parent's and chaining the maps. Nothing is cached, so each rect() or
 * toCanvas() call repeats the climb.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace km {

KM_REGISTER_COMPONENT(RectTransform);

Vector2 RectTransform::anchoredPosition() const {
    // Offset of the pivot from the pivot-weighted point between the anchors.
    Vector2 size = offsetMax_ - offsetMin_;
    // Offsets from 10 to 110 with pivot 0.5 give 60.
    return {offsetMin_.x + size.x * pivot_.x, offsetMin_.y + size.y * pivot_.y};
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    // Both offsets shift by the same amount, so the size stays as it was.
    Vector2 d = p - anchoredPosition();
    SetOffsets(offsetMin_ + d, offsetMax_ + d);
}

// Grows or shrinks about the pivot, which keeps its place: at position 0 with pivot 0.5, a width
// of 200 gives offsets -100 and 100.
void RectTransform::SetSizeDelta(Vector2 s) {
    Vector2 pos = anchoredPosition();
    Vector2 min{pos.x - s.x * pivot_.x, pos.y - s.y * pivot_.y};
    SetOffsets(min, {min.x + s.x, min.y + s.y});
}

void RectTransform::Place(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot) {
    SetAnchors(anchor, anchor);
    SetPivot(pivot);
    Vector2 min{position.x - size.x * pivot.x, position.y - size.y * pivot.y};
    SetOffsets(min, {min.x + size.x, min.y + size.y});
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    SetAnchors({0, 0}, {1, 1});
    // Offsets point right and up, so the right and top margins are negated to inset those edges.
    SetOffsets({left, bottom}, {-right, -top});
}

Rect RectTransform::RectIn(Rect parent) const {
    // Anchor span plus the offsets' difference: in a parent 400 wide, anchors 0 and 1 with offsets
    // 10 and -10 give 380, and pivot 0.5 puts the left edge at -190.
    Vector2 size{parent.width * (anchorMax_.x - anchorMin_.x) + offsetMax_.x - offsetMin_.x,
                 parent.height * (anchorMax_.y - anchorMin_.y) + offsetMax_.y - offsetMin_.y};
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::PivotIn(Rect parent) const {
    Vector2 min{parent.x + anchorMin_.x * parent.width + offsetMin_.x,
                parent.y + anchorMin_.y * parent.height + offsetMin_.y};
    Vector2 max{parent.x + anchorMax_.x * parent.width + offsetMax_.x,
                parent.y + anchorMax_.y * parent.height + offsetMax_.y};
    return {min.x + pivot_.x * (max.x - min.x), min.y + pivot_.y * (max.y - min.y)};
}

Vector2 RectTransform::MovedSinceLayout() const {
    // Without a position written by the layout step there is nothing to measure a move against.
    if (!hasWritten_) return {};
    Vector3 local = transform().localPosition();
    return {local.x - written_.x, local.y - written_.y};
}

Rect RectTransform::rect() const {
    return ResolveUiNode(*gameObject()).rect;
}
Affine2 RectTransform::toCanvas() const {
    return ResolveUiNode(*gameObject()).toCanvas;
}
Canvas* RectTransform::canvas() const {
    return gameObject()->GetComponentInParent<Canvas>();
}

void RectTransform::Visit(FieldVisitor& v) {
    v.Field("anchorMin", anchorMin_);
    v.Field("anchorMax", anchorMax_);
    v.Field("offsetMin", offsetMin_);
    v.Field("offsetMax", offsetMax_);
    v.Field("pivot", pivot_);
    if (v.IsReading()) {
        // A loaded or copied element is placed by its fields, not by where a transform was.
        hasWritten_ = false;
        // The fields were filled directly, bypassing Set, so the change has to be reported here.
        LayoutChanged();
    }
}

Affine2 UiLocalMap(const Transform& t, Vector2 position) {
    Vector3 s = t.localScale();
    Quaternion q = t.localRotation();
    if (q == Quaternion{}) return {s.x, 0, 0, s.y, position.x, position.y};
    // The rotation seen along the view axis: where the scaled x and y axes land in the plane.
    Vector3 ex = q * Vector3{s.x, 0, 0}, ey = q * Vector3{0, s.y, 0};
    // Only x and y are kept, so a tilt out of the plane foreshortens: an x scale of 2 turned 60
    // degrees about the y axis spans 1.
    return {ex.x, ex.y, ey.x, ey.y, position.x, position.y};
}

UiNode ResolveUiNode(GameObject& g) {
    // Tested before the parent, so a canvas nested in another starts a root space of its own.
    if (auto* canvas = g.GetComponent<Canvas>()) return {canvas->rootRect(), Affine2{}};
    GameObject* parent = g.parent();
    if (!parent) return {Rect{}, Affine2{}};
    UiNode p = ResolveUiNode(*parent);
    const Transform& t = g.transform();
    if (auto* rt = g.GetComponent<RectTransform>()) {
        // Adding the transform's own move lets a change made this frame show before the layout
        // step takes it into the offsets.
        Vector2 pivot = rt->PivotIn(p.rect) + rt->MovedSinceLayout();
        return {rt->RectIn(p.rect), p.toCanvas * UiLocalMap(t, pivot)};
    }
    // A plain object passes its parent's rectangle on, seen from its own position.
    Vector3 pos = t.localPosition(), scale = t.localScale();
    // A parent rectangle starting at -200 and 400 wide, seen from position 50 at scale 2, starts
    // at -125 and is 200 wide.
    Rect rect{p.rect.x - pos.x, p.rect.y - pos.y, p.rect.width, p.rect.height};
    // A zero scale on either axis cannot be divided out, so the rectangle is then only shifted.
    if (scale.x != 0 && scale.y != 0)
        rect = {rect.x / scale.x, rect.y / scale.y, rect.width / scale.x, rect.height / scale.y};
    return {rect, p.toCanvas * UiLocalMap(t, {pos.x, pos.y})};
}

}  // namespace km
