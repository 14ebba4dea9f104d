#include "engine/ui/RectTransform.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace km {

KM_REGISTER_COMPONENT(RectTransform);

Vector2 RectTransform::anchoredPosition() const {
    // Offset of the pivot from the pivot-weighted point between the anchors.
    Vector2 size = offsetMax_ - offsetMin_;
    return {offsetMin_.x + size.x * pivot_.x, offsetMin_.y + size.y * pivot_.y};
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    Vector2 d = p - anchoredPosition();
    offsetMin_ += d;
    offsetMax_ += d;
}

void RectTransform::SetSizeDelta(Vector2 s) {
    Vector2 pos = anchoredPosition();
    offsetMin_ = {pos.x - s.x * pivot_.x, pos.y - s.y * pivot_.y};
    offsetMax_ = {offsetMin_.x + s.x, offsetMin_.y + s.y};
}

void RectTransform::Place(Vector2 anchor, Vector2 position, Vector2 size, Vector2 pivot) {
    anchorMin_ = anchorMax_ = anchor;
    pivot_ = pivot;
    offsetMin_ = {position.x - size.x * pivot.x, position.y - size.y * pivot.y};
    offsetMax_ = {offsetMin_.x + size.x, offsetMin_.y + size.y};
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    offsetMin_ = {left, bottom};
    offsetMax_ = {-right, -top};
}

Rect RectTransform::Resolve(Rect parent) {
    Transform& t = transform();
    Vector3 local = t.localPosition();
    if (hasWritten_ && (local.x != written_.x || local.y != written_.y)) {
        // Moved from outside since the last layout: keep the move as a shift of the offsets.
        Vector2 d{local.x - written_.x, local.y - written_.y};
        offsetMin_ += d;
        offsetMax_ += d;
    }
    Vector2 aMin{parent.x + anchorMin_.x * parent.width, parent.y + anchorMin_.y * parent.height};
    Vector2 aMax{parent.x + anchorMax_.x * parent.width, parent.y + anchorMax_.y * parent.height};
    Vector2 min = aMin + offsetMin_, max = aMax + offsetMax_;
    Vector2 size{max.x - min.x, max.y - min.y};
    Vector2 pivotPoint{min.x + pivot_.x * size.x, min.y + pivot_.y * size.y};
    if (local.x != pivotPoint.x || local.y != pivotPoint.y) t.SetLocalPosition({pivotPoint.x, pivotPoint.y, local.z});
    written_ = pivotPoint;
    hasWritten_ = true;
    rect_ = {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    return rect_;
}

Rect RectTransform::rect() { return ResolveUiNode(*gameObject()).rect; }
Affine2 RectTransform::toCanvas() { return ResolveUiNode(*gameObject()).toCanvas; }
Canvas* RectTransform::canvas() const { return gameObject()->GetComponentInParent<Canvas>(); }

void RectTransform::Visit(FieldVisitor& v) {
    v.Field("anchorMin", anchorMin_);
    v.Field("anchorMax", anchorMax_);
    v.Field("offsetMin", offsetMin_);
    v.Field("offsetMax", offsetMax_);
    v.Field("pivot", pivot_);
    if (v.IsReading()) hasWritten_ = false;
}

UiNode ResolveUiNode(GameObject& g) {
    if (auto* canvas = g.GetComponent<Canvas>()) return {canvas->rootRect(), Affine2{}};
    GameObject* parent = g.parent();
    if (!parent) return {Rect{}, Affine2{}};
    UiNode p = ResolveUiNode(*parent);
    Rect rect = p.rect;
    if (auto* rt = g.GetComponent<RectTransform>()) rect = rt->Resolve(p.rect);
    Vector3 pos = g.transform().localPosition(), scale = g.transform().localScale();
    if (!g.GetComponent<RectTransform>()) {
        // A plain object passes its parent's rectangle on, seen from its own position.
        rect = {rect.x - pos.x, rect.y - pos.y, rect.width, rect.height};
        if (scale.x != 0 && scale.y != 0)
            rect = {rect.x / scale.x, rect.y / scale.y, rect.width / scale.x, rect.height / scale.y};
    }
    Affine2 local{scale.x, 0, 0, scale.y, pos.x, pos.y};
    return {rect, p.toCanvas * local};
}

}  // namespace km
