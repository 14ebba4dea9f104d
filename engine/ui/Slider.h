#pragma once
// A value between a minimum and a maximum set by dragging a handle along a track (a volume
// option). A tap on the track, or a drag starting there, jumps the handle to the finger;
// a drag of the handle itself keeps the grip where the finger took it. A press that turns
// into a drag across the track (a list scrolled over it) leaves the value alone. The fill (a
// rectangle stretched from the start of the track to the value, or a filled Image) and the handle
// show the value.
//
// The track is the handle's parent rectangle (else the fill's parent, else the slider's own
// rectangle); the handle and fill are placed through their anchors, which the layout step
// resolves.

#include <cstdint>

#include "engine/ui/Selectable.h"

namespace km {

class RectTransform;

enum class SliderDirection : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <>
struct EnumNames<SliderDirection> {
    static constexpr std::string_view names[] = {"LeftToRight", "RightToLeft", "BottomToTop",
                                                 "TopToBottom"};
};

class Slider : public Selectable, public IDragHandler {
public:
    KM_COMPONENT(Slider)

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    void SetRange(float min, float max);
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool w);
    SliderDirection direction() const { return direction_; }
    void SetDirection(SliderDirection d);

    float value() const { return value_; }
    // Clamped to the range and, with whole numbers, rounded; listeners hear it only when it
    // changed and `notify` is set.
    void SetValue(float v, bool notify = true);
    // 0 at the minimum, 1 at the maximum.
    float normalizedValue() const;
    void SetNormalizedValue(float n, bool notify = true);

    RectTransform* handleRect() const;
    void SetHandleRect(RectTransform* r);
    RectTransform* fillRect() const;
    void SetFillRect(RectTransform* r);

    UiEventOf<float> onValueChanged;

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerClick(const PointerEvent& e) override;
    void OnBeginDrag(const PointerEvent& e) override;
    // Drags along its track; one across it (a list scrolled over it) goes on to the list.
    bool WantsDrag(Vector2 direction) const override;
    void OnDrag(const PointerEvent& e) override;
    void Awake() override { ShowValue(); }
    void Visit(FieldVisitor& v) override;

private:
    bool Reversed() const {
        return direction_ == SliderDirection::RightToLeft ||
               direction_ == SliderDirection::TopToBottom;
    }
    int Axis() const {
        return direction_ == SliderDirection::LeftToRight ||
                       direction_ == SliderDirection::RightToLeft
                   ? 0
                   : 1;
    }
    float Clean(float v) const;
    RectTransform* Track() const;
    // The pointer as a fraction of the track along the slider's axis, false if off-canvas.
    bool PointerFraction(const PointerEvent& e, float& fraction) const;
    void MoveTo(const PointerEvent& e);
    void ShowValue();

    float min_ = 0, max_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
    SliderDirection direction_ = SliderDirection::LeftToRight;
    Ref<RectTransform> handle_;
    Ref<RectTransform> fill_;
    float grip_ = 0;  // where on the handle the finger holds it, as a fraction of the track
};

}  // namespace km
