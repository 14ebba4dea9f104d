#pragma once
// The pointing hand of a tutorial step. It lives on the tutorial's own screen canvas, above
// every window, and finds its button again every frame: through the camera that shows it for
// a button in the world (so it follows the scrolled workshop column and the battle camera),
// or through its screen canvas. Its fingertip rests on the button's centre, where a tap must
// go, and taps in place; a displacement moves the hand off to that side, still pointing at
// the button.
//
// The picture is drawn only while the button is on screen and a tap at its centre would
// reach it (no window over it, not scrolled away), and while `isEnabled` allows.

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Canvas;
class Image;
class Text;

class TappingHand : public Component {
public:
    KM_COMPONENT(TappingHand)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    // Screen-canvas pixels per unit of displacement for a button on a screen canvas; a
    // button in the world takes it in world units.
    static constexpr float kUnitOnCanvas = 100;

    // ---- set in content ----
    Ref<GameObject> picture;         // the hand picture, drawn pointing up, fingertip at its pivot
    Vector3 handRotation{0, 0, 25};  // the picture's rotation with no displacement
    Ref<Image> ring;                 // spreads from the fingertip at each tap; may be absent
    Ref<GameObject> descriptionWrapper;
    Ref<Text> descriptionText;
    float tapPeriod = 0.9f;     // seconds of real time per tap
    float tapDistance = 22;     // how far the finger lifts between taps, canvas units
    float descriptionGap = 40;  // between the hand and the hint, canvas units

    // ---- set by the tutorial ----
    Ref<GameObject> target;
    Vector3 displacement{};
    std::string description;
    std::function<bool()> isEnabled;  // empty: always

    // The hand's world size to keep, taken from the local scale when it is created.
    Vector3 scale{1, 1, 1};

    // Where a tap reaches the target now, in screen pixels; false when it cannot (gone,
    // inactive, outside the camera that shows it, covered by something that takes the tap).
    bool TargetScreenPoint(Vector2& screen) const;
    // Whether the picture is drawn this frame.
    bool PictureShown() const { return shown_; }
    // The fingertip's screen point as last placed (without the tap motion).
    Vector2 FingertipScreenPoint() const { return fingertip_; }

    // Moves the hand to its target and decides whether it is drawn; every late update, and
    // by the tutorial as soon as it has set the target.
    void Follow();

    void Awake() override;
    void LateUpdate() override { Follow(); }
    void Visit(FieldVisitor& v) override;

private:
    // The target's centre and the displaced fingertip in screen pixels; false when off screen.
    bool Project(Vector2& centre, Vector2& fingertip) const;
    void PlaceDescription(Canvas& canvas, Vector2 canvasPoint, Vector2 pointing);
    float HandLength() const;  // canvas units
    static void KeepOnScreen(Vector2 centre, Vector2& tip, float handPixels);

    bool shown_ = false;
    Vector2 fingertip_{};
};

}  // namespace km
