#pragma once
// Scrolls a camera vertically with the finger (or the mouse) with momentum: a drag sets the
// speed, which decays to a fifth every second; past either end the camera springs back. The
// workshop column's camera uses it as is; the map's scroller overrides the limits. Everything
// runs on real time, so game speed and pauses do not change how scrolling feels.

#include <map>
#include <set>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Camera;

class Scroller : public Component {
public:
    KM_COMPONENT(Scroller)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    // Velocity samples that jump by this many screen heights per second are a glitch, not a
    // flick, and are left out.
    static constexpr float kMaxVelocityJump = 4;
    // Slower drags than this (world units per second) do not move the camera.
    static constexpr float kDeadZone = 2;
    // One notch of the mouse wheel, in workshops.
    static constexpr float kWheelStepInWorkshops = 0.5f;

    float xPos = -20;
    Ref<Camera> scrollCamera;
    float momentum = 0;
    float overscroll = 0;
    float height = 0;
    bool touched = false;
    bool hasTouchscreen = false;
    bool everTouched = false;
    float slowdown = 0.2f;

    virtual float MaxHeight() const;
    virtual float MinHeight() const;
    virtual float DefaultHeight() const { return MaxHeight(); }

    // Scrolls so that workshop `number` (0 = the top one) is at the top of the view.
    void ScrollToStage(int number);
    // Sets the momentum that carries the camera exactly to `where`: decaying to `slowdown` per
    // second, a speed of d * -ln(slowdown) (ln 5 by default) travels d.
    void ScrollTo(float where);
    // Whether a screen point lies strictly inside the scrolled camera's view.
    bool InCamera(Vector2 screenPoint) const;

    void Start() override;
    void Update() override;
    void Visit(FieldVisitor& v) override;

protected:
    // The camera's half-height in world units (0 without a camera).
    float HalfHeight() const;
    // How many workshops the column holds.
    virtual int ItemCount() const;

private:
    void ReadTouches(float frameTime);
    void ReadMouse(float frameTime);
    void ReadWheel();
    void SetMomentumFrom(float speed);
    void ApplyLimits();

    std::set<int> startedInside_;
    std::map<int, std::vector<Vector2>> dPosList_;
    Vector2 mousePos_{};
};

}  // namespace km
