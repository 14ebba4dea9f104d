#include "presentation/BattleCameras.h"

#include <algorithm>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/render/Camera.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(MainCameraHandler);
KM_REGISTER_COMPONENT(ArmoryCamera);

float MainCameraHandler::Aspect() const {
    return Utils::AspectRatio() < kTallCameraBelow ? xAspect : cameraAspect;
}

void MainCameraHandler::Awake() {
    instance_ = Ref<MainCameraHandler>(this);
}

void MainCameraHandler::OnDestroy() {
    Utils::RemoveTimeout(back_);
    if (instance_.Get() == this) instance_ = {};
}

void MainCameraHandler::Animate() {
    xPos.SetInstant(0);
    xPos.Set(width);
    Utils::RemoveTimeout(back_);
    Ref<MainCameraHandler> self(this);
    back_ = Utils::SetTimeout(
        [self] {
            if (auto* h = self.Get()) h->xPos.SetInstant(0);
        },
        3);
}

// Late, after everything that moves in the battle, so the frame is drawn from where the camera
// is now and a resized window is taken into account on its first frame.
void MainCameraHandler::LateUpdate() {
    auto* cam = GetComponent<Camera>();
    if (!cam) return;
    float r = Utils::AspectRatio();
    float a = Aspect();
    cam->SetOrthographicSize(width / a * 0.5f);
    float band = std::clamp(r / a, 0.0f, 1.0f);
    cam->SetRect({0, 1 - band, 1, band});
    float x = xPos.Current();
    transform().SetPosition({x, height + (r < kTallCameraBelow ? tallRaise : 0.0f), -14});
    if (auto* location = SpawnedLocation::Current())
        if (auto* ground = location->groundTransform.Get())
            ground->transform().SetPosition({x, 0, 0});
}

void MainCameraHandler::Visit(FieldVisitor& v) {
    v.Field("width", width);
    v.Field("cameraAspect", cameraAspect);
    v.Field("xAspect", xAspect);
    v.Field("height", height);
    v.Field("tallRaise", tallRaise);
}

float ArmoryCamera::Aspect() const {
    return Utils::AspectRatio() < kTallCameraBelow ? xAspect : fillAspect;
}

void ArmoryCamera::LateUpdate() {
    auto* cam = GetComponent<Camera>();
    if (!cam) return;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (w <= 0 || h <= 0) return;
    // At least one pixel, so a screen wider than the battle band still has a valid camera.
    float bandHeight = std::max(1.0f, h - w / Aspect());
    cam->SetOrthographicSize(width / (w / bandHeight) * 0.5f);
    cam->SetRect({0, 0, 1, bandHeight / h});
}

void ArmoryCamera::Visit(FieldVisitor& v) {
    v.Field("width", width);
    v.Field("fillAspect", fillAspect);
    v.Field("xAspect", xAspect);
}

}  // namespace km
