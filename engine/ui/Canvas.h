#pragma once
// The root of a UI tree. A screen-overlay canvas covers the screen and is drawn after every
// camera, scaled so its reference resolution fits the screen (matching width, height or a
// blend); a world-space canvas is a rectangle in the world, drawn by each camera that sees
// its layer and sorted among sprites by its sorting layer and order.
//
// Inside a canvas, elements are drawn in hierarchy order: an object's graphics, then its
// children. The same order, reversed, decides which element is hit by a pointer.
//
// The layout step (Layout.h) lays the tree out and leaves here what drawing and hit-testing
// read: every graphic's rectangle and map to the canvas, its masks and its CanvasGroups.
// Drawing and hit-testing never write a transform. What changed after the last layout shows
// from the next one on, except that a graphic disabled or deactivated since is left out at
// once and CanvasGroup values are read live.

#include <cstdint>
#include <vector>

#include "engine/Fields.h"
#include "engine/Object.h"
#include "engine/render/Affine2.h"
#include "engine/render/Renderer.h"

namespace km {

class CanvasGroup;
class Graphic;
class LayoutSource;
class Scene;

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
    void OnEnable() override;
    void OnDisable() override;
    void Visit(FieldVisitor& v) override;

    // A graphic as laid out, for one frame.
    struct Placed {
        Graphic* graphic;
        Affine2 toScreen;  // from the graphic's own space
        Rect rect;         // in its own space
        ClipRect clip;
        float alpha = 1;             // the product of the CanvasGroup alphas above it
        bool blocksRaycasts = true;  // no group above lets pointers through
        bool interactable = true;    // no group above makes its widgets inert
        // Whether a pointer at this screen point stops here.
        bool Catches(Vector2 screenPoint) const;
    };
    // Every active, enabled graphic as last laid out, in drawing order.
    void Collect(const RenderContext* camera, std::vector<Placed>& out) const;
    // The top-most graphic under a screen point that catches pointers: a raycast target, not
    // below a group that lets pointers through, inside its masks. False when none is.
    bool Raycast(const RenderContext* camera, Vector2 screenPoint, Placed& hit) const;

    // Every graphic of the last layout that still exists, whatever its state now: all that a
    // raycast through this canvas can hit, and more.
    void LaidGraphics(std::vector<Graphic*>& out) const;

    // The enabled canvases of a scene, in no particular order.
    static void Enabled(const Scene& scene, std::vector<Canvas*>& out);

private:
    friend struct LayoutPass;

    // ---- what the layout step leaves for drawing and hit-testing ----
    struct LaidGraphic {
        Graphic* graphic;
        Handle handle;  // the pointer is used only while the handle still resolves to it
        Affine2 toCanvas;
        Rect rect;
        int mask;   // index into masks_, -1 for none
        int group;  // index into groups_, -1 for none
    };
    struct LaidMask {
        Affine2 toCanvas;
        Rect rect;
        int parent;
    };
    struct LaidGroup {
        CanvasGroup* group;
        Handle handle;
        int parent;
    };
    // What the layout depended on, to tell cheaply whether it still holds.
    struct WatchedObject {
        const Object* object;
        Handle handle;
        // The transform's own values after the layout's writes (not its version, which a
        // moving parent bumps too: a world canvas on a walking character is not re-laid out).
        Vector3 position, scale;
        Quaternion rotation;
        uint32_t children, components;
        bool active;
        // Laid out; else an inactive child or a nested canvas, whose presence alone counts.
        bool placed;
        // Its transform matters (not so for the canvas's own object).
        bool moves;
    };
    struct WatchedSource {
        const Object* object;
        Handle handle;
        const LayoutSource* source;
        uint32_t version;
    };
    struct Stamp {
        uint64_t transforms = 0, sources = 0;
        uint32_t fonts = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The source counters (LayoutSource) when every watched source was last known to stand
    // as laid out: while both stay, no source needs a look.
    struct SourceCounts {
        uint64_t changes = 0, gone = 0;
        bool operator==(const SourceCounts&) const = default;
    };
    bool LayoutStillHolds() const;

    CanvasMode mode_ = CanvasMode::ScreenSpaceOverlay;
    Vector2 reference_{1080, 1920};
    float match_ = 0;
    // The overlay scale is asked for many times a frame and changes only with what it is made
    // of: the last answer, with its inputs bit for bit.
    struct ScaleInputs {
        int width = 0, height = 0;
        uint32_t referenceX = 0, referenceY = 0, match = 0;
        bool operator==(const ScaleInputs&) const = default;
    };
    mutable ScaleInputs scaleInputs_;
    mutable float scale_ = 0;
    mutable bool scaleKnown_ = false;
    size_t canvasIndex_ = SIZE_MAX;

    std::vector<LaidGraphic> graphics_;
    std::vector<LaidMask> masks_;
    std::vector<LaidGroup> groups_;
    std::vector<WatchedObject> watchedObjects_;
    std::vector<WatchedSource> watchedSources_;
    Rect laidRoot_;
    Stamp stamp_;
    SourceCounts sourcesSeen_;
    bool laidOut_ = false;
};

// Clips the drawing (and the hits) of everything below it to its rectangle.
class RectMask : public Component {
public:
    KM_COMPONENT(RectMask)
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace km
