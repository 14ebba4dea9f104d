#pragma once
// The two cameras that share the screen: the battle camera shows the gates and the field in a
// band of fixed shape at the top; the armory camera fills the rest below with the workshop
// column. Both show the same world width, so any screen only changes the bands' heights.
// Very tall screens (width / height below 0.5) get their own band shape.

#include "core/AnimateFloat.h"
#include "core/Utils.h"
#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class Camera;

// Screens narrower than this use the cameras' tall shapes.
constexpr float kTallCameraBelow = 0.5f;

class MainCameraHandler : public Component {
public:
    KM_COMPONENT(MainCameraHandler)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    static MainCameraHandler* Instance() { return instance_.Get(); }

    float width = 14.4f;
    float cameraAspect = 1;
    float xAspect = 1;
    // The camera's height above the ground line, and how much higher it sits on tall screens
    // (whose band shows more sky).
    float height = 1;
    float tallRaise = 0.66f;
    // Horizontal offset of the camera and the ground, on real time.
    AnimateFloat xPos{0, 3, false};

    float Aspect() const;
    // Slides the view one width to the right over 3 s, then jumps back: the march to the next
    // wave.
    void Animate();

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;

private:
    static inline Ref<MainCameraHandler> instance_;
    Utils::TimeoutCallback back_;
};

class ArmoryCamera : public Component {
public:
    KM_COMPONENT(ArmoryCamera)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    float width = 14.4f;
    float fillAspect = 1;
    float xAspect = 1;

    float Aspect() const;

    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
