#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(ScrollRect);

namespace {

constexpr double kVelocityWindow = 0.1;  // seconds of drag that decide the release speed
constexpr float kRestSpeed = 1;          // canvas units per second below which sliding stops

float& Axis(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float Axis(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// The familiar rubber band: the further past the edge, the harder it pulls, and it never
// lets the content go more than one view beyond.
float RubberBand(float overshoot, float viewSize) {
    if (viewSize <= 0) return 0;
    float k = 1 - 1 / (std::fabs(overshoot) * 0.55f / viewSize + 1);
    return k * viewSize * (overshoot < 0 ? -1.0f : 1.0f);
}

}  // namespace

RectTransform* ScrollRect::content() const {
    return content_.Get();
}
void ScrollRect::SetContent(RectTransform* c) {
    content_ = Ref<RectTransform>(c);
}

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.Get()) return v;
    return GetComponent<RectTransform>();
}
void ScrollRect::SetViewport(RectTransform* v) {
    viewport_ = Ref<RectTransform>(v);
}

bool ScrollRect::Ready() const {
    RectTransform* c = content();
    RectTransform* v = viewport();
    return c && v && c->gameObject()->parent() == v->gameObject();
}

void ScrollRect::Start() {
    RectTransform* c = content();
    RectTransform* v = viewport();
    if (!c)
        Log::Warning("scroll view '" + gameObject()->name() + "': no content to scroll");
    else if (!v)
        Log::Warning("scroll view '" + gameObject()->name() + "': no viewport rectangle");
    else if (c->gameObject()->parent() != v->gameObject())
        Log::Warning("scroll view '" + gameObject()->name() + "': content '" +
                     c->gameObject()->name() + "' is not a child of viewport '" +
                     v->gameObject()->name() + "'; it will not scroll");
    lastValue_ = normalizedPosition();
}

ScrollRect::Box ScrollRect::ViewBox() const {
    Rect r = viewport()->rect();
    return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

ScrollRect::Box ScrollRect::ContentBox() const {
    // Resolved from the content's own anchors and offsets rather than from its transform,
    // so a move made this frame counts before the layout step has placed it.
    Box view = ViewBox();
    const RectTransform& c = *content();
    Vector2 size = view.size();
    Vector2 aMin{view.min.x + c.anchorMin().x * size.x, view.min.y + c.anchorMin().y * size.y};
    Vector2 aMax{view.min.x + c.anchorMax().x * size.x, view.min.y + c.anchorMax().y * size.y};
    Vector2 min = aMin + c.offsetMin(), max = aMax + c.offsetMax();
    Vector2 pivot{min.x + c.pivot().x * (max.x - min.x), min.y + c.pivot().y * (max.y - min.y)};
    Vector3 scale = c.transform().localScale();
    Box b{{pivot.x + (min.x - pivot.x) * scale.x, pivot.y + (min.y - pivot.y) * scale.y},
          {pivot.x + (max.x - pivot.x) * scale.x, pivot.y + (max.y - pivot.y) * scale.y}};
    for (int axis = 0; axis < 2; ++axis) {
        float lo = Axis(b.min, axis), hi = Axis(b.max, axis);
        if (lo > hi) std::swap(lo, hi);
        float excess = Axis(size, axis) - (hi - lo);
        if (excess > 0) {
            float p = Axis(c.pivot(), axis);
            lo -= excess * p;
            hi += excess * (1 - p);
        }
        Axis(b.min, axis) = lo;
        Axis(b.max, axis) = hi;
    }
    return b;
}

Vector2 ScrollRect::ContentPosition() const {
    return content()->anchoredPosition();
}

void ScrollRect::SetContentPosition(Vector2 p) {
    RectTransform* c = content();
    Vector2 now = c->anchoredPosition();
    if (!horizontal) p.x = now.x;
    if (!vertical) p.y = now.y;
    if (p != now) c->SetAnchoredPosition(p);
}

Vector2 ScrollRect::Overscroll(Vector2 delta) const {
    Vector2 out{};
    if (movementType == ScrollMovement::Unrestricted) return out;
    Box view = ViewBox(), box = ContentBox();
    for (int axis = 0; axis < 2; ++axis) {
        if (!Scrolls(axis)) continue;
        float lo = Axis(box.min, axis) + Axis(delta, axis),
              hi = Axis(box.max, axis) + Axis(delta, axis);
        if (lo > Axis(view.min, axis))
            Axis(out, axis) = Axis(view.min, axis) - lo;
        else if (hi < Axis(view.max, axis))
            Axis(out, axis) = Axis(view.max, axis) - hi;
    }
    return out;
}

Vector2 ScrollRect::normalizedPosition() const {
    Vector2 out{};
    if (!Ready()) return out;
    Box view = ViewBox(), box = ContentBox();
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = Axis(box.size(), axis) - Axis(view.size(), axis);
        float before = Axis(view.min, axis) - Axis(box.min, axis);
        if (hidden <= 1e-3f)
            Axis(out, axis) = before > 1e-3f ? 1.0f : 0.0f;
        else
            Axis(out, axis) = before / hidden;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalizedOn(0, p.x);
    SetNormalizedOn(1, p.y);
}

void ScrollRect::SetNormalizedOn(int axis, float value) {
    if (!Ready() || !Scrolls(axis)) return;
    Box view = ViewBox(), box = ContentBox();
    float hidden = Axis(box.size(), axis) - Axis(view.size(), axis);
    if (hidden <= 1e-3f) return;
    float wantedMin = Axis(view.min, axis) - value * hidden;
    Vector2 p = ContentPosition();
    Axis(p, axis) += wantedMin - Axis(box.min, axis);
    Axis(velocity_, axis) = 0;
    SetContentPosition(p);
}

float ScrollRect::Spring(float current, float target, float& speed, float smoothTime, float dt) {
    // Critically damped: the fastest return that never overshoots on its own.
    float omega = 2 / std::max(0.0001f, smoothTime);
    float x = omega * dt;
    float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float offset = current - target;
    float temp = (speed + omega * offset) * dt;
    speed = (speed - omega * temp) * decay;
    return target + (offset + temp) * decay;
}

void ScrollRect::OnInitializePotentialDrag(const PointerEvent&) {
    // A finger that lands on a sliding list stops it, as on every phone.
    velocity_ = {};
}

bool ScrollRect::WantsDrag(Vector2 d) const {
    if (!isActiveAndEnabled()) return false;
    if (horizontal && vertical) return true;
    if (horizontal) return std::fabs(d.x) >= std::fabs(d.y);
    if (vertical) return std::fabs(d.y) >= std::fabs(d.x);
    return false;
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    if (dragging_ || !Ready() || !isActiveAndEnabled()) return;
    // From where the pointer was a frame ago: the move that crossed the threshold counts
    // (a quick flick loses nothing) and the content does not jump by the creep before it.
    if (!EventSystem::ScreenToLocal(*viewport()->gameObject(), e.position - e.delta, e.camera,
                                    pointerStart_))
        return;
    dragging_ = true;
    dragPointer_ = e.pointerId;
    contentStart_ = ContentPosition();
    velocity_ = {};
    samples_.clear();
    samples_.push_back({Time::unscaledTimeAsDouble(), contentStart_});
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    if (!dragging_ || e.pointerId != dragPointer_ || !Ready()) return;
    Vector2 local;
    if (!EventSystem::ScreenToLocal(*viewport()->gameObject(), e.position, e.camera, local)) return;
    Vector2 now = ContentPosition();
    Vector2 p = contentStart_ + (local - pointerStart_);
    Vector2 back = Overscroll(p - now);
    Vector2 view = ViewBox().size();
    for (int axis = 0; axis < 2; ++axis) {
        float o = Axis(back, axis);
        if (o == 0) continue;
        // Clamped stops at the edge; elastic lets the finger pull it beyond, against a band.
        Axis(p, axis) += o;
        if (movementType == ScrollMovement::Elastic)
            Axis(p, axis) -= RubberBand(o, Axis(view, axis));
    }
    SetContentPosition(p);
}

void ScrollRect::OnEndDrag(const PointerEvent& e) {
    if (!dragging_ || e.pointerId != dragPointer_) return;
    dragging_ = false;
    if (Ready()) samples_.push_back({Time::unscaledTimeAsDouble(), ContentPosition()});
    velocity_ = ReleaseVelocity();
    if (!horizontal) velocity_.x = 0;
    if (!vertical) velocity_.y = 0;
    samples_.clear();
    // The release speed decides a pager's page even when nothing slides on.
    OnReleased();
    if (!inertia) velocity_ = {};
}

Vector2 ScrollRect::ReleaseVelocity() const {
    // Over the last moment of the drag: a finger that stopped before letting go throws
    // nothing, however fast it moved earlier.
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    const Sample* first = &samples_.front();
    for (const Sample& s : samples_)
        if (last.time - s.time <= kVelocityWindow + 1e-6) {
            first = &s;
            break;
        }
    double span = last.time - first->time;
    if (span <= 1e-6) return {};
    return (last.position - first->position) / static_cast<float>(span);
}

Vector2 ScrollRect::WheelMove(Vector2 d) const {
    // Turning the wheel away from the player shows what lies above (or, in a sideways view,
    // to the left): the content moves down (right).
    if (vertical && !horizontal) return {0, -d.y};
    if (horizontal && !vertical) return {std::fabs(d.x) >= std::fabs(d.y) ? -d.x : d.y, 0};
    return {-d.x, -d.y};
}

void ScrollRect::OnScroll(const PointerEvent& e) {
    if (dragging_ || !Ready() || !isActiveAndEnabled()) return;
    Vector2 move = WheelMove(e.scrollDelta) * scrollSensitivity;
    Vector2 now = ContentPosition();
    Vector2 p = now + move;
    // The wheel stops at the edges in elastic views too: a desktop list that bounced at every
    // notch past its end would feel broken.
    p += Overscroll(p - now);
    if (move.x != 0) velocity_.x = 0;
    if (move.y != 0) velocity_.y = 0;
    SetContentPosition(p);
}

void ScrollRect::LateUpdate() {
    if (!Ready()) return;
    float dt = Time::unscaledDeltaTime();
    if (dragging_) {
        samples_.push_back({Time::unscaledTimeAsDouble(), ContentPosition()});
        while (samples_.size() > 2 && samples_.back().time - samples_[1].time > kVelocityWindow)
            samples_.pop_front();
    } else if (dt > 0) {
        Move(dt);
    }
    NotifyIfChanged();
}

void ScrollRect::Move(float dt) {
    Vector2 now = ContentPosition();
    Vector2 p = now;
    Vector2 back = Overscroll({});
    for (int axis = 0; axis < 2; ++axis) {
        float& pos = Axis(p, axis);
        float& speed = Axis(velocity_, axis);
        if (!Scrolls(axis)) {
            speed = 0;
            continue;
        }
        if (Settle(axis, pos, speed, dt)) continue;
        float o = Axis(back, axis);
        if (movementType == ScrollMovement::Elastic && o != 0) {
            float target = pos + o;
            pos = Spring(pos, target, speed, elasticity, dt);
            // The spring only nears the edge; land on it once the rest is invisible.
            if (std::fabs(pos - target) < 0.5f && std::fabs(speed) < 50) {
                pos = target;
                speed = 0;
            }
        } else if (inertia && speed != 0) {
            speed *= std::pow(std::clamp(decelerationRate, 0.0f, 0.999f), dt);
            if (std::fabs(speed) < kRestSpeed) speed = 0;
            pos += speed * dt;
        } else {
            speed = 0;
        }
    }
    if (movementType == ScrollMovement::Clamped) {
        Vector2 o = Overscroll(p - now);
        p += o;
        if (o.x != 0) velocity_.x = 0;
        if (o.y != 0) velocity_.y = 0;
    }
    SetContentPosition(p);
}

void ScrollRect::NotifyIfChanged() {
    Vector2 value = normalizedPosition();
    if (std::fabs(value.x - lastValue_.x) < 1e-5f && std::fabs(value.y - lastValue_.y) < 1e-5f)
        return;
    lastValue_ = value;
    onValueChanged.Invoke(value);
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
    samples_.clear();
}

void ScrollRect::Visit(FieldVisitor& v) {
    v.Field("content", content_);
    v.Field("viewport", viewport_);
    v.Field("horizontal", horizontal);
    v.Field("vertical", vertical);
    v.Field("movementType", movementType);
    v.Field("elasticity", elasticity);
    v.Field("inertia", inertia);
    v.Field("decelerationRate", decelerationRate);
    v.Field("scrollSensitivity", scrollSensitivity);
    if (v.IsReading()) {
        elasticity = std::max(0.01f, elasticity);
        decelerationRate = std::clamp(decelerationRate, 0.0f, 0.999f);
    }
}

}  // namespace km
