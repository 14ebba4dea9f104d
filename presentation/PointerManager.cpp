/*
 * Each LateUpdate fills in missing cameras, reads the toggle key, then puts the hand sprite at the
 * mouse's world point and picks its image from the left button. Without a hand renderer only the
 * camera lookup and the toggle take effect.
 */
#include "presentation/PointerManager.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "presentation/BattleCameras.h"

namespace km {

KM_REGISTER_COMPONENT(PointerManager);

namespace {

// Tests y alone, both edges included: a camera with pixel rect y 100 and height 200 accepts 100 to
// 300. A null or inactive camera does not match.
bool WithinVerticalRange(const Camera* cam, Vector2 mouse) {
    if (!cam || !cam->isActiveAndEnabled()) return false;
    Rect r = cam->pixelRect();
    return mouse.y >= r.y && mouse.y <= r.y + r.height;
}

}  // namespace

// The cameras live in other templates (the location's battlefield, the armory), which a
// reference in content cannot reach: without one set, the two are found by their handlers.
void PointerManager::FindCameras() {
    if (!battleCamera.Get())
        if (MainCameraHandler* main = MainCameraHandler::Instance())
            if (auto* cam = main->GetComponent<Camera>()) battleCamera = Ref<Camera>(cam);
    // Tried each frame while the reference is empty, so a camera that appears later is still
    // found; the first match wins.
    if (!armoryCamera.Get())
        for (Camera* cam : Camera::AllCameras(gameObject()->scene()))
            if (cam->GetComponent<ArmoryCamera>()) {
                armoryCamera = Ref<Camera>(cam);
                break;
            }
}

void PointerManager::LateUpdate() {
    FindCameras();
    if (Input::GetKeyDown(Key::T)) handsOn = !handsOn;
    SpriteRenderer* hand = handRender.Get();
    if (!hand) return;
    if (!handsOn) {
        hand->SetEnabled(false);
        return;
    }
    // The hand reappears pointing; the check at the end swaps in handClick if the button is down.
    if (!hand->enabled()) {
        hand->SetSprite(handPointer);
        hand->SetEnabled(true);
    }
    Vector2 mouse = Input::mousePosition();
    // The armory is asked first and wins where the bands overlap. Outside both, the hand stays at
    // its last position.
    const Camera* cam = WithinVerticalRange(armoryCamera.Get(), mouse)   ? armoryCamera.Get()
                        : WithinVerticalRange(battleCamera.Get(), mouse) ? battleCamera.Get()
                                                                         : nullptr;
    if (cam) {
        Vector3 world = cam->ScreenToWorldPoint({mouse.x, mouse.y, depth});
        hand->transform().SetPosition(world);
    }
    const std::string& want = Input::GetMouseButton(0) ? handClick : handPointer;
    if (hand->sprite() != want) hand->SetSprite(want);
}

void PointerManager::Visit(FieldVisitor& v) {
    v.Field("handRender", handRender);
    v.Field("handPointer", handPointer);
    v.Field("handClick", handClick);
    v.Field("battleCamera", battleCamera);
    v.Field("armoryCamera", armoryCamera);
    v.Field("handsOn", handsOn);
    v.Field("depth", depth);
}

}  // namespace km
