/*
 * Maps a pointer on a track to a value in a range and shows that value through anchors or a fill
 * amount. A press comes first and records the grip; clicks and drags then go through MoveTo, which
 * turns the pointer into a fraction, takes off the grip and sets the value. SetValue cleans,
 * stores and shows the value before listeners run, so they read the new one.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(Slider);

namespace {
float& Along(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

void Slider::SetRange(float min, float max) {
    min_ = min;
    max_ = max;
    // Cleans the old value against the new range: 8 in 0..10 becomes 5 in 0..5, and listeners hear
    // it.
    SetValue(value_);
}

void Slider::SetWholeNumbers(bool w) {
    wholeNumbers_ = w;
    SetValue(value_);
}

void Slider::SetDirection(SliderDirection d) {
    direction_ = d;
    ShowValue();
}

float Slider::Clean(float v) const {
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    // NaN would pass through clamp unchanged; it and both infinities become the lower bound.
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    // The bounds are rounded inwards because rounding can leave the range: in 0.5..3.5, 3.5 rounds
    // to 4 and is brought back to 3.
    if (wholeNumbers_) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

void Slider::SetValue(float v, bool notify) {
    float clean = Clean(v);
    bool changed = clean != value_;
    value_ = clean;
    ShowValue();
    if (changed && notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
    if (max_ == min_) return 0;
    // Also holds for a minimum above the maximum: 2.5 in 10..0 gives -7.5 / -10 = 0.75.
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n, bool notify) {
    SetValue(min_ + (max_ - min_) * std::clamp(n, 0.0f, 1.0f), notify);
}

RectTransform* Slider::handleRect() const {
    return handle_.Get();
}
void Slider::SetHandleRect(RectTransform* r) {
    handle_ = Ref<RectTransform>(r);
    ShowValue();
}
RectTransform* Slider::fillRect() const {
    return fill_.Get();
}
void Slider::SetFillRect(RectTransform* r) {
    fill_ = Ref<RectTransform>(r);
    ShowValue();
}

RectTransform* Slider::Track() const {
    for (RectTransform* part : {handle_.Get(), fill_.Get()})
        if (part && part->gameObject()->parent())
            if (auto* track = part->gameObject()->parent()->GetComponent<RectTransform>())
                return track;
    return GetComponent<RectTransform>();
}

bool Slider::PointerFraction(const PointerEvent& e, float& fraction) const {
    RectTransform* track = Track();
    if (!track) return false;
    Vector2 local;
    if (!EventSystem::ScreenToLocal(*track->gameObject(), e.position, e.camera, local))
        return false;
    Rect r = track->rect();
    int axis = Axis();
    float start = axis == 0 ? r.x : r.y, size = axis == 0 ? r.width : r.height;
    if (size <= 0) return false;
    // Not clamped here, so a pointer past the end still has its grip taken off first: 1.1 with a
    // grip of 0.15 gives 0.95, not 0.85.
    fraction = (Along(local, axis) - start) / size;
    if (Reversed()) fraction = 1 - fraction;
    return true;
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    // Without a hit on the handle the grip stays 0, so the handle jumps to the pointer.
    grip_ = 0;
    float at;
    RectTransform* h = handle_.Get();
    Vector2 local;
    // With the value at 0.5 and the press at 0.53 the grip is 0.03; dragging to 0.63 then sets
    // 0.6.
    if (h && PointerFraction(e, at) &&
        EventSystem::ScreenToLocal(*h->gameObject(), e.position, e.camera, local) &&
        h->rect().Contains(local))
        grip_ = at - normalizedValue();  // taken by the handle: it stays under the finger
}

void Slider::OnPointerClick(const PointerEvent& e) {
    if (IsInteractable()) MoveTo(e);
}

void Slider::OnBeginDrag(const PointerEvent& e) {
    if (IsInteractable()) MoveTo(e);
}

bool Slider::WantsDrag(Vector2 d) const {
    float along = Axis() == 0 ? d.x : d.y, across = Axis() == 0 ? d.y : d.x;
    // An exact diagonal counts as along the track; a slider that is not interactable refuses the
    // drag.
    return IsInteractable() && std::fabs(along) >= std::fabs(across);
}

void Slider::OnDrag(const PointerEvent& e) {
    if (IsInteractable()) MoveTo(e);
}

void Slider::MoveTo(const PointerEvent& e) {
    float at;
    if (PointerFraction(e, at)) SetNormalizedValue(at - grip_);
}

void Slider::ShowValue() {
    float n = normalizedValue();
    int axis = Axis();
    // Anchors run from the left or bottom, so a reversed slider mirrors the fraction: 0.3 is
    // placed at 0.7.
    float at = Reversed() ? 1 - n : n;
    if (RectTransform* h = handle_.Get()) {
        Vector2 lo = h->anchorMin(), hi = h->anchorMax();
        // Both anchors meet at the value on this axis; those on the other axis are kept.
        Along(lo, axis) = Along(hi, axis) = at;
        h->SetAnchors(lo, hi);
    }
    if (RectTransform* f = fill_.Get()) {
        auto* image = f->GetComponent<Image>();
        if (image && image->type() == ImageType::Filled) {
            image->SetFillAmount(n);
        } else {
            Vector2 lo = f->anchorMin(), hi = f->anchorMax();
            // Reversed, the fill grows from the far end: 0.3 spans 0.7 to 1.
            Along(lo, axis) = Reversed() ? at : 0;
            Along(hi, axis) = Reversed() ? 1 : at;
            f->SetAnchors(lo, hi);
        }
    }
}

void Slider::Visit(FieldVisitor& v) {
    Selectable::Visit(v);
    v.Field("minValue", min_);
    v.Field("maxValue", max_);
    v.Field("wholeNumbers", wholeNumbers_);
    v.Field("direction", direction_);
    v.Field("value", value_);
    v.Field("handleRect", handle_);
    v.Field("fillRect", fill_);
    // Fields are read straight into the members, so the value is cleaned once its range and
    // rounding are known, without telling listeners.
    if (v.IsReading()) {
        value_ = Clean(value_);
        ShowValue();
    }
}

}  // namespace km
