#pragma once
// A scroll view: a content rectangle moved inside a viewport (put a RectMask and a raycast
// graphic on the viewport so that the content is clipped and the whole view catches drags).
// It scrolls horizontally and/or vertically by drags, which it owns (buttons in the content
// still click on a tap), and by the mouse wheel; after a drag the content slides on and
// decelerates; at the edges it is either free, springs back (elastic) or stops (clamped).
// All motion runs on real time, so game speed and pauses never touch it.
//
// The content must be a child of the viewport (by default the scroll view's own object).
// The content is moved through its anchored position; the layout step places it.

#include <cstdint>
#include <deque>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/Pointer.h"

namespace km {

class RectTransform;

enum class ScrollMovement : uint8_t { Unrestricted, Elastic, Clamped };
template <>
struct EnumNames<ScrollMovement> {
    static constexpr std::string_view names[] = {"Unrestricted", "Elastic", "Clamped"};
};

class ScrollRect : public Component, public IDragHandler, public IScrollHandler {
public:
    KM_COMPONENT(ScrollRect)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    RectTransform* content() const;
    void SetContent(RectTransform* c);
    // The visible window; the scroll view's own rectangle unless set.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* v);

    bool horizontal = false;
    bool vertical = true;
    ScrollMovement movementType = ScrollMovement::Elastic;
    // Seconds the spring needs to pull an overscroll most of the way back (elastic edges);
    // the content is exactly at the edge again within about ten of these.
    float elasticity = 0.1f;
    bool inertia = true;
    // Fraction of the sliding speed left after one second.
    float decelerationRate = 0.135f;
    // Canvas units per notch of the wheel.
    float scrollSensitivity = 60;

    // Canvas units per second the content is sliding at.
    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    bool isDragging() const { return dragging_; }
    void StopMovement() { velocity_ = {}; }

    // 0 shows the left (bottom) end of the content, 1 the right (top) end. Content no
    // larger than the view reads 0 or 1 and cannot be set. Setting jumps there and stops
    // any slide on that axis.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float x) { SetNormalizedOn(0, x); }
    void SetVerticalNormalizedPosition(float y) { SetNormalizedOn(1, y); }

    // With the normalised position, whenever the content has moved (or resized).
    UiEventOf<Vector2> onValueChanged;

    void OnInitializePotentialDrag(const PointerEvent& e) override;
    // A view that scrolls one way only takes drags that go mostly that way.
    bool WantsDrag(Vector2 direction) const override;
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void OnScroll(const PointerEvent& e) override;
    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

protected:
    // Rectangles in the viewport's own space.
    struct Box {
        Vector2 min, max;
        Vector2 size() const { return max - min; }
    };
    bool Ready() const;
    Box ViewBox() const;
    // The content's rectangle, grown to the view's size where it is smaller (keeping its
    // pivot still), so a short list stays where its pivot puts it.
    Box ContentBox() const;
    Vector2 ContentPosition() const;
    void SetContentPosition(Vector2 anchoredPosition);
    // What moving the content by `delta` would leave it beyond its edges, as the move that
    // brings it back (zero on axes that do not scroll, and for unrestricted movement).
    Vector2 Overscroll(Vector2 delta) const;
    bool Scrolls(int axis) const { return axis == 0 ? horizontal : vertical; }
    void SetNormalizedOn(int axis, float value);
    // A wheel turn as a move of the content, in notches: a view scrolling one way only takes
    // the wheel's main axis for it.
    Vector2 WheelMove(Vector2 scrollDelta) const;
    // A critically damped spring from `current` towards `target`.
    static float Spring(float current, float target, float& speed, float smoothTime, float dt);

    // Hooks for views that settle themselves (pagers). Settle moves one axis while nothing
    // drags it and returns false to leave the axis to inertia and the elastic edges.
    virtual bool Settle(int /*axis*/, float& /*position*/, float& /*speed*/, float /*dt*/) {
        return false;
    }
    // After a drag ends, with the release speed already in velocity().
    virtual void OnReleased() {}

    Vector2 velocity_{};

private:
    struct Sample {
        double time;
        Vector2 position;
    };
    void Move(float dt);
    void NotifyIfChanged();
    Vector2 ReleaseVelocity() const;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool dragging_ = false;
    int dragPointer_ = 0;
    Vector2 pointerStart_{};
    Vector2 contentStart_{};
    std::deque<Sample> samples_;  // the drag's recent positions, for the release speed
    Vector2 lastValue_{-1, -1};
};

}  // namespace km
