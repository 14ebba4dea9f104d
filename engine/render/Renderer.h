#pragma once
// Base of everything a camera draws: sprites, lines, particles, world text and world-space
// canvases. A renderer has a sorting layer and an order inside it; cameras draw by depth,
// then sorting layer, then order (ties: farther z first, then creation order). Screen-overlay
// renderers (overlay canvases) are drawn after every camera, by their order.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace km {

class Camera;
class Material;
class Scene;
struct Matrix34;

// What a renderer needs to turn world points into screen pixels while it emits.
struct RenderContext {
    DrawList& list;
    const Camera* camera = nullptr;  // null while drawing screen overlays
    Rect pixelRect;                  // the camera's viewport in pixels
    Vector3 cameraPosition;
    float pixelsPerUnit = 1;         // screen pixels per world unit

    Vector2 ToScreen(Vector3 world) const {
        return {pixelRect.x + pixelRect.width * 0.5f + (world.x - cameraPosition.x) * pixelsPerUnit,
                pixelRect.y + pixelRect.height * 0.5f + (world.y - cameraPosition.y) * pixelsPerUnit};
    }
    // Level of detail for a texture drawn with `texelsPerPixel` texels on each screen pixel.
    static uint8_t MipFor(float texelsPerPixel);
};

class Renderer : public Component {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    const std::string& sortingLayerName() const { return sortingLayer_; }
    void SetSortingLayerName(std::string name);
    // Position of the sorting layer in the drawing order.
    int sortingLayerValue() const;
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    // "" is the default material.
    const std::string& material() const { return material_; }
    void SetMaterial(std::string name) { material_ = std::move(name); }
    // nullptr for the default material.
    Material* materialObject() const;

    virtual bool IsScreenOverlay() const { return false; }
    virtual void Emit(RenderContext& context) = 0;

    // Enabled renderers of a scene, in no particular order.
    static void Collect(const Scene& scene, std::vector<Renderer*>& out);

    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

private:
    std::string sortingLayer_ = "Default";
    mutable int sortingLayerValue_ = -1;  // resolved lazily: layers may be defined after content loads
    int sortingOrder_ = 0;
    std::string material_;
    size_t registryIndex_ = SIZE_MAX;
};

}  // namespace km
