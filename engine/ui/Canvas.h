#pragma once
// The root of a UI tree. A screen-overlay canvas covers the screen and is drawn after every
// camera, scaled so its reference resolution fits the screen (matching width, height or a
// blend); a world-space canvas is a rectangle in the world, drawn by each camera that sees
// its layer and sorted among sprites by its sorting layer and order.
//
// Inside a canvas, elements are drawn in hierarchy order: an object's graphics, then its
// children. The same order, reversed, decides which element is hit by a pointer.

#include <cstdint>
#include <vector>

#include "engine/render/Affine2.h"
#include "engine/Fields.h"
#include "engine/render/Renderer.h"

namespace km {

class Graphic;

enum class CanvasMode : uint8_t { ScreenSpaceOverlay, WorldSpace };
template <>
struct EnumNames<CanvasMode> {
    static constexpr std::string_view names[] = {"ScreenSpaceOverlay", "WorldSpace"};
};

class Canvas : public Renderer {
public:
    KM_COMPONENT(Canvas)

    CanvasMode renderMode() const { return mode_; }
    void SetRenderMode(CanvasMode m) { mode_ = m; }
    Vector2 referenceResolution() const { return reference_; }
    void SetReferenceResolution(Vector2 r) { reference_ = r; }
    // 0 matches the reference width, 1 its height, in between blends the two.
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float m) { match_ = m; }

    // Screen pixels per canvas unit (overlay); 1 for world canvases.
    float scaleFactor() const;
    // The root rectangle in the canvas's own space.
    Rect rootRect() const;
    // Canvas space to screen pixels; world canvases need the camera drawing them.
    Affine2 CanvasToScreen(const RenderContext* camera) const;

    bool IsScreenOverlay() const override { return mode_ == CanvasMode::ScreenSpaceOverlay; }
    void Emit(RenderContext& context) override;
    void Visit(FieldVisitor& v) override;

    // A graphic as laid out for one frame.
    struct Placed {
        Graphic* graphic;
        Affine2 toScreen;  // from the graphic's own space
        Rect rect;         // in its own space
        ClipRect clip;
    };
    // Every active graphic, in drawing order.
    void Collect(const RenderContext* camera, std::vector<Placed>& out);

private:
    void Walk(class GameObject& node, Rect rect, const Affine2& toScreen, ClipRect clip, std::vector<Placed>& out);

    CanvasMode mode_ = CanvasMode::ScreenSpaceOverlay;
    Vector2 reference_{1080, 1920};
    float match_ = 0;
};

// Clips the drawing (and the hits) of everything below it to its rectangle.
class RectMask : public Component {
public:
    KM_COMPONENT(RectMask)
};

}  // namespace km
