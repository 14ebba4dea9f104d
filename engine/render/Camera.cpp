/*
 * Converts points between world, viewport and screen space and lists the enabled cameras of a
 * scene. Viewport space is the hub: world to screen and back both pass through it. Pixel sizes are
 * worked out from the current Screen size on each call, so no result should be kept across a
 * resize.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"

namespace km {
namespace {
// One list for all scenes, in the order of enabling; AllCameras filters and sorts it.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> list;
    return list;
}
}  // namespace

KM_REGISTER_COMPONENT(Camera);

void Camera::OnEnable() { Enabled().push_back(this); }
void Camera::OnDisable() { std::erase(Enabled(), this); }

void Camera::Visit(FieldVisitor& v) {
    v.Field("orthographicSize", orthographicSize_);
    // The rectangle is stored as two vector fields, so it is split into locals, visited and put
    // back; the same path serves reading and writing.
    Vector2 xy{rect_.x, rect_.y}, wh{rect_.width, rect_.height};
    v.Field("viewportPosition", xy);
    v.Field("viewportSize", wh);
    rect_ = {xy.x, xy.y, wh.x, wh.y};
    v.Field("depth", depth_);
    // The mask travels as a signed int: all layers set becomes -1 and casts back to the same bits.
    int mask = static_cast<int>(cullingMask_);
    v.Field("cullingMask", mask);
    cullingMask_ = static_cast<uint32_t>(mask);
    v.Field("clearFlags", clear_);
    v.Field("backgroundColor", background_);
}

Rect Camera::pixelRect() const {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}

float Camera::aspect() const {
    Rect p = pixelRect();
    return p.height > 0 ? p.width / p.height : 1;
}

float Camera::pixelsPerUnit() const {
    Rect p = pixelRect();
    // A viewport 1000 pixels tall with orthographicSize 5 shows 10 units, so 100 pixels per unit.
    return orthographicSize_ > 0 ? p.height / (2 * orthographicSize_) : 0;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 c = transform().position();
    float halfH = orthographicSize_, halfW = orthographicSize_ * aspect();
    // With size 5 and aspect 2, halfW is 10, so a point 5 units right of the camera gives 5 / 20 +
    // 0.5 = 0.75. A view without extent reports the centre instead of dividing by zero.
    float vx = halfW > 0 ? (world.x - c.x) / (2 * halfW) + 0.5f : 0.5f;
    float vy = halfH > 0 ? (world.y - c.y) / (2 * halfH) + 0.5f : 0.5f;
    return {vx, vy, world.z - c.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    Vector3 c = transform().position();
    float halfH = orthographicSize_, halfW = orthographicSize_ * aspect();
    return {c.x + (vp.x - 0.5f) * 2 * halfW, c.y + (vp.y - 0.5f) * 2 * halfH, c.z + vp.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 vp) const {
    Rect p = pixelRect();
    return {p.x + vp.x * p.width, p.y + vp.y * p.height, vp.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect p = pixelRect();
    return {p.width > 0 ? (s.x - p.x) / p.width : 0, p.height > 0 ? (s.y - p.y) / p.height : 0, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

std::vector<Camera*> Camera::AllCameras(const Scene& scene) {
    std::vector<Camera*> out;
    for (Camera* c : Enabled())
        if (&c->gameObject()->scene() == &scene && c->isActiveAndEnabled()) out.push_back(c);
    // Sequence breaks ties in depth, so the order does not depend on which camera was enabled
    // first.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth_ != b->depth_) return a->depth_ < b->depth_;
        return a->Sequence() < b->Sequence();
    });
    return out;
}

Camera* Camera::Main(const Scene& scene) {
    auto all = AllCameras(scene);
    return all.empty() ? nullptr : all.front();
}

}  // namespace km
