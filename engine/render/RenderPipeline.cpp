/*
 * Builds a frame in two passes over one collected set of renderers. World renderers are sorted
 * once, since their order does not depend on the camera, and are then emitted for each camera in
 * turn; overlays follow in a single pass without a camera. The clip rectangle is state kept in the
 * draw list, so it is set before each pass emits anything.
 */
#include "engine/render/RenderPipeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"

namespace km {
namespace {
struct Item {
    Renderer* renderer;
    int layer;
    int order;
    float z;
    uint64_t sequence;
};
bool DrawnBefore(const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;  // farther first
    // The registry's order changes as renderers are disabled, so this last key keeps ties from
    // swapping between frames.
    return a.sequence < b.sequence;
}
// Rounds the edges, not the size, so adjoining viewports share an edge: two that are 100.5 wide
// become 0 to 101 and 101 to 201.
ClipRect ToClip(Rect r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.width)), y1 = static_cast<int>(std::lround(r.y + r.height));
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

void RenderPipeline::BuildFrame(Scene& scene, int width, int height, DrawList& list) {
    Screen::SetSize(width, height);
    list.Reset(width, height);
    std::vector<Camera*> cameras = Camera::AllCameras(scene);
    if (cameras.empty()) list.Clear({0, 0, width, height}, Color::Black());

    std::vector<Renderer*> renderers;
    Renderer::Collect(scene, renderers);
    std::vector<Item> world, overlay;
    world.reserve(renderers.size());
    for (Renderer* r : renderers) {
        Item it{r, r->sortingLayerValue(), r->sortingOrder(), 0, r->Sequence()};
        if (r->IsScreenOverlay()) {
            overlay.push_back(it);
        } else {
            it.z = r->transform().position().z;
            world.push_back(it);
        }
    }
    std::sort(world.begin(), world.end(), DrawnBefore);

    for (Camera* camera : cameras) {
        Rect pr = camera->pixelRect();
        ClipRect clip = ToClip(pr);
        // Besides saving work, this keeps a negative width from reaching the list, where it would
        // mean no clipping.
        if (clip.width <= 0 || clip.height <= 0) continue;
        if (camera->clearFlags() == CameraClear::SolidColor) list.Clear(clip, camera->backgroundColor());
        list.SetClip(clip);
        RenderContext ctx{list, camera, pr, camera->transform().position(), camera->pixelsPerUnit()};
        // The layer tested here belongs to the game object and is unrelated to the sorting layer.
        for (const Item& it : world)
            if (camera->Sees(it.renderer->gameObject()->layer())) it.renderer->Emit(ctx);
    }

    std::stable_sort(overlay.begin(), overlay.end(), [](const Item& a, const Item& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    // The default rectangle turns clipping off; otherwise the last camera's viewport would cut the
    // overlays.
    list.SetClip({});
    RenderContext ctx{list, nullptr, Rect{0, 0, float(width), float(height)}, {}, 1};
    for (const Item& it : overlay) it.renderer->Emit(ctx);
}

}  // namespace km
