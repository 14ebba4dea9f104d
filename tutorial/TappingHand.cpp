/*
 * Keeps a tutorial's pointing hand on its target and animates the tap. Follow drives it all:
 * Project finds the target's centre and the displaced fingertip in screen pixels,
 * TargetScreenPoint checks that a tap there arrives, and KeepOnScreen may flip the hand to the
 * other side. Only then are the hand, ring and hint placed in canvas units, since their angle and
 * offsets depend on the final fingertip.
 */
#include "tutorial/TappingHand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(TappingHand);

namespace {

// Degrees per radian: multiply to get degrees, divide to get back.
constexpr float kDegrees = 180 / std::numbers::pi_v<float>;

// The camera drawn last that shows `layer` and has `world` inside its view: the one whose
// picture the player taps.
const Camera* CameraShowing(const Scene& scene, int layer, Vector3 world, Vector2& screen) {
    // Walked from the back, so where several cameras contain the point the last in the list wins.
    // `screen` is written only on success.
    std::vector<Camera*> cams = Camera::AllCameras(scene);
    for (auto it = cams.rbegin(); it != cams.rend(); ++it) {
        const Camera* cam = *it;
        if (!cam->Sees(layer)) continue;
        Vector3 s = cam->WorldToScreenPoint(world);
        if (cam->pixelRect().Contains({s.x, s.y})) {
            screen = {s.x, s.y};
            return cam;
        }
    }
    return nullptr;
}

// Accepts null for optional parts and leaves an object already in the wanted state alone, as this
// runs on every Follow.
void SetShown(GameObject* g, bool on) {
    if (g && g->activeSelf() != on) g->SetActive(on);
}

}  // namespace

void TappingHand::Awake() {
    // Must come before Follow, which overwrites the local scale with one derived from this value.
    scale = transform().localScale();
    Follow();
}

bool TappingHand::Project(Vector2& centre, Vector2& fingertip) const {
    GameObject* g = target.Get();
    if (!g || g->IsDestroying() || !g->activeInHierarchy()) return false;
    Canvas* canvas = g->GetComponentInParent<Canvas>();
    Vector3 world;
    int layer = g->layer();
    if (canvas && g->GetComponent<RectTransform>()) {
        UiNode node = ResolveUiNode(*g);
        Vector2 c = node.toCanvas.Apply(
            {node.rect.x + node.rect.width * 0.5f, node.rect.y + node.rect.height * 0.5f});
        if (canvas->IsScreenOverlay()) {
            centre = canvas->CanvasToScreen(nullptr).Apply(c);
            // With a scale factor of 2, a displacement of 1.5 becomes 1.5 * 100 * 2 = 300 pixels.
            // Its z plays no part on an overlay canvas.
            const float k = kUnitOnCanvas * canvas->scaleFactor();
            fingertip = {centre.x + displacement.x * k, centre.y + displacement.y * k};
            return true;
        }
        world = canvas->transform().TransformPoint({c.x, c.y, 0});
        // A canvas drawn by a camera is looked up by the canvas's layer, not the button's own.
        layer = canvas->gameObject()->layer();
    } else {
        world = g->transform().position();
    }
    const Camera* cam = CameraShowing(g->scene(), layer, world, centre);
    if (!cam) return false;
    // Displaced in the world before projecting, so the offset in pixels follows the camera's view.
    Vector3 tip = cam->WorldToScreenPoint(world + displacement);
    fingertip = {tip.x, tip.y};
    return true;
}

bool TappingHand::TargetScreenPoint(Vector2& screen) const {
    Vector2 centre, fingertip;
    if (!Project(centre, fingertip)) return false;
    GameObject* g = target.Get();
    Graphic* hit = EventSystem::Raycast(g->scene(), centre);
    // The hit may be a child such as the button's label, so the walk goes up the parents until it
    // meets the target.
    for (GameObject* o = hit ? hit->gameObject() : nullptr; o; o = o->parent())
        if (o == g) {
            screen = centre;
            return true;
        }
    return false;
}

void TappingHand::Follow() {
    Transform& t = transform();
    Vector3 parentScale = t.parent() ? t.parent()->lossyScale() : Vector3{1, 1, 1};
    // Cancels the parent's scale: under a parent at 0.5, a kept size of 1 needs a local scale of
    // 2. The tiny addend avoids dividing by zero.
    t.SetLocalScale({scale.x / (parentScale.x + 1e-9f), scale.y / (parentScale.y + 1e-9f),
                     scale.z / (parentScale.z + 1e-9f)});

    Vector2 centre, tip, reach;
    const bool onScreen = Project(centre, tip);
    // `isEnabled` is asked last, only once the tap is known to arrive.
    shown_ = onScreen && TargetScreenPoint(reach) && (!isEnabled || isEnabled());
    SetShown(picture.Get(), shown_);
    SetShown(ring.Get() ? ring->gameObject() : nullptr, shown_);
    SetShown(descriptionWrapper.Get(), shown_ && !description.empty());
    if (Text* text = descriptionText.Get()) text->SetText(description);
    Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
    // Leaves only after the parts have been hidden. A target that is on screen but covered still
    // gets its hand placed, ready to reappear.
    if (!onScreen || !canvas) return;
    const float s = canvas->scaleFactor();
    KeepOnScreen(centre, tip, HandLength() * s);
    fingertip_ = tip;

    // Pixels from the screen's middle, in canvas units: at 1920x1080 and a scale of 2, a tip at
    // (1160, 740) gives (100, 100).
    const Vector2 at{(tip.x - static_cast<float>(Screen::width()) * 0.5f) / s,
                     (tip.y - static_cast<float>(Screen::height()) * 0.5f) / s};
    if (auto* rt = GetComponent<RectTransform>(); rt && rt->anchoredPosition() != at)
        rt->SetAnchoredPosition(at);

    // Pointing from the displaced fingertip at the centre; straight at it without a
    // displacement, at the content's own angle.
    const Vector2 toCentre = centre - tip;
    const bool displaced = std::hypot(toCentre.x, toCentre.y) > 1;
    // The picture points up, which is 90 degrees, hence the subtraction. A hand to the right of
    // the button has its centre at 180 degrees and is turned by 90, to point left.
    const float angle =
        displaced ? std::atan2(toCentre.y, toCentre.x) * kDegrees - 90 : handRotation.z;
    const float rad = (angle + 90) / kDegrees;
    const Vector2 pointing{std::cos(rad), std::sin(rad)};
    // The finger lifts off and comes down on the spot, on real time so that a paused battle
    // still shows a tapping hand; the ring spreads from the moment it lands.
    const float period = std::max(0.05f, tapPeriod);
    const float phase = std::fmod(Time::unscaledTime(), period) / period;
    if (Image* r = ring.Get()) {
        // On the button, where the tap lands, also for a hand held off to one side.
        if (auto* rt = r->GetComponent<RectTransform>()) {
            const Vector2 onButton{toCentre.x / s, toCentre.y / s};
            if (rt->anchoredPosition() != onButton) rt->SetAnchoredPosition(onButton);
        }
        // Grows from 0.4 to 1.2 while the alpha falls from 0.9 to 0.
        const float k = 0.4f + 0.8f * phase;
        r->transform().SetLocalScale({k, k, 1});
        Color c = r->color();
        c.a = 0.9f * (1 - phase);
        r->SetColor(c);
    }
    if (GameObject* p = picture.Get()) {
        p->transform().SetLocalRotation(Quaternion::Euler(handRotation.x, handRotation.y, angle));
        // Zero at phase 0, when the ring starts, and the full tapDistance at 0.5. The finger draws
        // back against its pointing direction.
        const float lift =
            tapDistance * (0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * phase));
        if (auto* rt = p->GetComponent<RectTransform>()) {
            const Vector2 offset{-pointing.x * lift, -pointing.y * lift};
            if (rt->anchoredPosition() != offset) rt->SetAnchoredPosition(offset);
        }
    }
    PlaceDescription(*canvas, at, pointing);
}

// Without a picture the length is 0, and so is the screen margin derived from it.
float TappingHand::HandLength() const {
    if (GameObject* p = picture.Get())
        if (auto* rt = p->GetComponent<RectTransform>()) return rt->sizeDelta().y;
    return 0;
}

// A displacement towards a near edge (a button at the side of the screen) would put the hand
// beyond it: the hand comes from the other side instead, still pointing at the button.
void TappingHand::KeepOnScreen(Vector2 centre, Vector2& tip, float handPixels) {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    const float m = handPixels * 0.5f;
    // Mirrors the tip about the centre, each axis by itself: on a width of 1000 with a 200 pixel
    // hand, a centre at 950 and a tip at 1050 give 850. An undisplaced tip equals the centre and
    // stays put.
    if (tip.x < m || tip.x > w - m) tip.x = 2 * centre.x - tip.x;
    if (tip.y < m || tip.y > h - m) tip.y = 2 * centre.y - tip.y;
}

// The hint goes beyond the hand's wrist, kept whole on the screen.
void TappingHand::PlaceDescription(Canvas& canvas, Vector2 canvasPoint, Vector2 pointing) {
    GameObject* wrapper = descriptionWrapper.Get();
    if (!wrapper || !wrapper->activeSelf()) return;
    auto* rt = wrapper->GetComponent<RectTransform>();
    if (!rt) return;
    // Set as a world rotation, so a turned parent does not tilt the hint.
    wrapper->transform().SetRotation(Quaternion{});
    const float handLength = HandLength();
    const Vector2 size = rt->sizeDelta();
    // For a hand of 100, a gap of 40 and a 300x80 hint, pointing straight up gives 100 + 40 + 40 =
    // 180 below the fingertip.
    const float reach =
        handLength + descriptionGap +
        0.5f * std::max(size.x * std::fabs(pointing.x), size.y * std::fabs(pointing.y));
    Vector2 centre{canvasPoint.x - pointing.x * reach, canvasPoint.y - pointing.y * reach};
    const Rect root = canvas.rootRect();
    const float margin = 10;
    // std::clamp needs its upper bound to be no less than the lower. The max ensures that for a
    // hint wider than the screen, which then keeps to the low edge.
    centre.x = std::clamp(
        centre.x, root.x + size.x * 0.5f + margin,
        std::max(root.x + size.x * 0.5f + margin, root.x + root.width - size.x * 0.5f - margin));
    centre.y = std::clamp(
        centre.y, root.y + size.y * 0.5f + margin,
        std::max(root.y + size.y * 0.5f + margin, root.y + root.height - size.y * 0.5f - margin));
    const Vector2 offset = centre - canvasPoint;
    if (rt->anchoredPosition() != offset) rt->SetAnchoredPosition(offset);
}

// `target` and `isEnabled` are left out because the tutorial sets them at run time, and `scale`
// because Awake takes it from the transform.
void TappingHand::Visit(FieldVisitor& v) {
    v.Field("picture", picture);
    v.Field("handRotation", handRotation);
    v.Field("ring", ring);
    v.Field("descriptionWrapper", descriptionWrapper);
    v.Field("descriptionText", descriptionText);
    v.Field("tapPeriod", tapPeriod);
    v.Field("tapDistance", tapDistance);
    v.Field("descriptionGap", descriptionGap);
    v.Field("displacement", displacement);
    v.Field("description", description);
}

}  // namespace km
