#pragma once
// An orthographic camera. It shows orthographicSize world units above and below its
// position, as wide as its viewport's shape allows, inside a viewport rectangle given in
// fractions of the screen (origin bottom-left). Cameras draw in order of depth; each draws
// the renderers whose object layer is in its culling mask. Cameras look along +z and are not
// rotated: a rotation of the camera object is ignored.

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace km {

enum class CameraClear : uint8_t { SolidColor, Nothing };
template <>
struct EnumNames<CameraClear> {
    static constexpr std::string_view names[] = {"SolidColor", "Nothing"};
};

class Camera : public Component {
public:
    KM_COMPONENT(Camera)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float s) { orthographicSize_ = s; }
    // Normalised viewport: x, y, width, height in fractions of the screen.
    Rect rect() const { return rect_; }
    void SetRect(Rect r) { rect_ = r; }
    float depth() const { return depth_; }
    void SetDepth(float d) { depth_ = d; }
    uint32_t cullingMask() const { return cullingMask_; }
    void SetCullingMask(uint32_t mask) { cullingMask_ = mask; }
    bool Sees(int layer) const { return layer >= 0 && layer < 32 && (cullingMask_ >> layer) & 1u; }
    CameraClear clearFlags() const { return clear_; }
    void SetClearFlags(CameraClear c) { clear_ = c; }
    Color backgroundColor() const { return background_; }
    void SetBackgroundColor(Color c) { background_ = c; }

    // The viewport in screen pixels (of the current Screen size).
    Rect pixelRect() const;
    float aspect() const;
    // Screen pixels per world unit.
    float pixelsPerUnit() const;

    // z of a screen point is the distance in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;

    // Enabled cameras of a scene, in drawing order (depth, then creation).
    static std::vector<Camera*> AllCameras(const class Scene& scene);
    // The first camera drawn (lowest depth), or null.
    static Camera* Main(const class Scene& scene);

    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

private:
    float orthographicSize_ = 5;
    Rect rect_{0, 0, 1, 1};
    float depth_ = 0;
    uint32_t cullingMask_ = 0xffffffffu;
    CameraClear clear_ = CameraClear::SolidColor;
    Color background_{0.19f, 0.3f, 0.47f, 1};
};

}  // namespace km
