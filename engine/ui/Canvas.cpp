/*
 * Maps a canvas's laid-out graphics to the screen, then draws them or finds the one under a point.
 * Both go through Collect, which combines the canvas's own map with each graphic's, works out mask
 * clips and reads group values live. Drawing walks the result forwards and hit testing walks it
 * backwards, so the graphic drawn last is hit first. The laid-out lists may outlive the objects
 * they point to, so handles are resolved before a pointer is used. Enabled canvases are also kept
 * in a shared registry, searched by scene.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/Matrix.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace km {
namespace {
// A negative width means no clip at all. Rectangles that do not meet give a width or height of 0,
// never a negative one, so an empty clip cannot turn into an unlimited one.
ClipRect Intersect(ClipRect a, ClipRect b) {
    if (a.width < 0) return b;
    if (b.width < 0) return a;
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}
// The upright box around the four mapped corners, so a rotated mask clips to its bounding box.
ClipRect ScreenBounds(const Affine2& m, Rect r) {
    Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}),
                    m.Apply({r.x, r.y + r.height}), m.Apply({r.x + r.width, r.y + r.height})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    // Edges are rounded, not the width, so boxes that share an edge still meet: 10.4 to 20.6
    // becomes 10 to 21, a width of 11.
    int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0,
            static_cast<int>(std::lround(y1)) - iy0};
}
// The right and upper edges are excluded, so a point on a shared edge belongs to one clip only.
bool InClip(const ClipRect& c, Vector2 p) {
    if (c.width < 0) return true;
    return p.x >= static_cast<float>(c.x) && p.x < static_cast<float>(c.x + c.width) &&
           p.y >= static_cast<float>(c.y) && p.y < static_cast<float>(c.y + c.height);
}
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> list;
    return list;
}
}  // namespace

KM_REGISTER_COMPONENT(Canvas);
KM_REGISTER_COMPONENT(RectMask);

float Canvas::scaleFactor() const {
    if (mode_ == CanvasMode::WorldSpace) return 1;
    // Floats are compared by their bits, so the cached scale is reused only for exactly the same
    // inputs.
    const ScaleInputs inputs{
        Screen::width(), Screen::height(), std::bit_cast<uint32_t>(reference_.x),
        std::bit_cast<uint32_t>(reference_.y), std::bit_cast<uint32_t>(match_)};
    if (scaleKnown_ && inputs == scaleInputs_) return scale_;
    scaleInputs_ = inputs;
    scaleKnown_ = true;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Also keeps the logarithms below defined and gives rootRect() a nonzero divisor.
    if (reference_.x <= 0 || reference_.y <= 0 || w <= 0 || h <= 0) return scale_ = 1;
    float m = std::clamp(match_, 0.0f, 1.0f);
    // Blends the two ratios as logarithms. A 1600x600 screen with an 800x600 reference has ratios
    // 2 and 1: match 0 gives 2, match 1 gives 1, and 0.5 gives about 1.41 instead of the plain
    // average of 1.5.
    return scale_ = std::exp(std::log(w / reference_.x) * (1 - m) + std::log(h / reference_.y) * m);
}

Rect Canvas::rootRect() const {
    if (mode_ == CanvasMode::ScreenSpaceOverlay) {
        float s = scaleFactor();
        float w = static_cast<float>(Screen::width()) / s,
              h = static_cast<float>(Screen::height()) / s;
        // The origin is the middle of the screen: 1600x600 at scale 2 gives 800x300 units starting
        // at (-400, -150).
        return {-w * 0.5f, -h * 0.5f, w, h};
    }
    if (auto* rt = GetComponent<RectTransform>()) {
        Vector2 size = rt->sizeDelta(), pivot = rt->pivot();
        return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    }
    return {-50, -50, 100, 100};
}

Affine2 Canvas::CanvasToScreen(const RenderContext* ctx) const {
    if (mode_ == CanvasMode::ScreenSpaceOverlay) {
        float s = scaleFactor();
        return {s,
                0,
                0,
                s,
                static_cast<float>(Screen::width()) * 0.5f,
                static_cast<float>(Screen::height()) * 0.5f};
    }
    if (!ctx) return {};
    // Only the x and y parts of the world matrix are used. The camera's position lands in the
    // middle of its pixel rectangle: 2 units to its right at 100 pixels per unit is 200 pixels
    // right of the middle.
    Matrix34 m = WorldMatrix(transform());
    float k = ctx->pixelsPerUnit;
    return {
        m.m[0][0] * k,
        m.m[1][0] * k,
        m.m[0][1] * k,
        m.m[1][1] * k,
        ctx->pixelRect.x + ctx->pixelRect.width * 0.5f + (m.m[0][3] - ctx->cameraPosition.x) * k,
        ctx->pixelRect.y + ctx->pixelRect.height * 0.5f + (m.m[1][3] - ctx->cameraPosition.y) * k};
}

void Canvas::Collect(const RenderContext* ctx, std::vector<Placed>& out) const {
    if (graphics_.empty()) return;
    Affine2 toScreen = CanvasToScreen(ctx);
    ClipRect outer;
    if (ctx && ctx->camera) outer = ctx->list.clip();
    // Masks and groups first, each after its parent: their screen clips and live values.
    thread_local std::vector<ClipRect> clips;
    // Old values may remain after the resize, but each slot is written before a child reads it,
    // which needs parent indices lower than the child's own.
    clips.resize(masks_.size());
    for (size_t i = 0; i < masks_.size(); ++i) {
        const LaidMask& m = masks_[i];
        clips[i] = Intersect(m.parent >= 0 ? clips[m.parent] : outer,
                             ScreenBounds(toScreen * m.toCanvas, m.rect));
    }
    struct GroupState {
        float alpha;
        bool blocks, interactable;
    };
    thread_local std::vector<GroupState> groups;
    groups.resize(groups_.size());
    for (size_t i = 0; i < groups_.size(); ++i) {
        const LaidGroup& lg = groups_[i];
        GroupState s = lg.parent >= 0 ? groups[lg.parent] : GroupState{1, true, true};
        // The handle is checked before the pointer is used, as the group may be gone since the
        // layout. A group that is gone or disabled passes its parent's state on unchanged. Alphas
        // multiply (0.5 inside 0.5 gives 0.25), and a nested group can switch the flags off but
        // not back on.
        if (Object::Resolve(lg.handle) == lg.group && lg.group->enabled() &&
            !lg.group->IsDestroying()) {
            s.alpha *= lg.group->alpha();
            s.blocks = s.blocks && lg.group->blocksRaycasts();
            s.interactable = s.interactable && lg.group->interactable();
        }
        groups[i] = s;
    }
    for (const LaidGraphic& lg : graphics_) {
        if (Object::Resolve(lg.handle) != lg.graphic) continue;
        Graphic* g = lg.graphic;
        if (g->IsDestroying() || !g->isActiveAndEnabled()) continue;
        GroupState s = lg.group >= 0 ? groups[lg.group] : GroupState{1, true, true};
        out.push_back({g, toScreen * lg.toCanvas, lg.rect, lg.mask >= 0 ? clips[lg.mask] : outer,
                       s.alpha, s.blocks, s.interactable});
    }
}

// Includes disabled graphics, unlike Collect; only those that no longer exist are left out.
void Canvas::LaidGraphics(std::vector<Graphic*>& out) const {
    for (const LaidGraphic& lg : graphics_)
        if (Object::Resolve(lg.handle) == lg.graphic) out.push_back(lg.graphic);
}

// The point is mapped back into the graphic's own units for the hit test; a map that cannot be
// inverted catches nothing. Alpha and interactable are not tested here, but the caller of Raycast
// gets them in `hit`.
bool Canvas::Placed::Catches(Vector2 p) const {
    if (!blocksRaycasts || !graphic->raycastTarget() || !InClip(clip, p)) return false;
    Affine2 inv;
    return toScreen.Invert(inv) && graphic->Hit(inv.Apply(p), rect);
}

// `hit` is left untouched when nothing catches the point.
bool Canvas::Raycast(const RenderContext* ctx, Vector2 p, Placed& hit) const {
    thread_local std::vector<Placed> placed;
    placed.clear();
    Collect(ctx, placed);
    for (size_t i = placed.size(); i-- > 0;)
        if (placed[i].Catches(p)) {
            hit = placed[i];
            return true;
        }
    return false;
}

void Canvas::Emit(RenderContext& ctx) {
    thread_local std::vector<Placed> placed;
    placed.clear();
    Collect(&ctx, placed);
    // Each graphic sets its own clip, so the one in force before is put back at the end for
    // whatever is drawn next.
    ClipRect outer = ctx.list.clip();
    for (const Placed& p : placed) {
        if (p.alpha <= 0) continue;
        ctx.list.SetClip(p.clip);
        UiDrawContext draw{ctx.list, p.toScreen, p.rect, p.alpha};
        p.graphic->Draw(draw);
    }
    ctx.list.SetClip(outer);
}

void Canvas::OnEnable() {
    Renderer::OnEnable();
    auto& r = Registry();
    // Remembering its place lets OnDisable remove the canvas without a search.
    canvasIndex_ = r.size();
    r.push_back(this);
    // Whatever happened while it was off, it is laid out afresh.
    laidOut_ = false;
    LayoutSource::NoteChange();
}

void Canvas::OnDisable() {
    Renderer::OnDisable();
    auto& r = Registry();
    // The last canvas moves into the gap and learns its new index, so the registry's order is not
    // kept. The check makes a call for an unregistered canvas harmless.
    if (canvasIndex_ < r.size() && r[canvasIndex_] == this) {
        r[canvasIndex_] = r.back();
        r[canvasIndex_]->canvasIndex_ = canvasIndex_;
        r.pop_back();
    }
    canvasIndex_ = SIZE_MAX;
    LayoutSource::NoteChange();
}

// Appends to `out` without clearing it.
void Canvas::Enabled(const Scene& scene, std::vector<Canvas*>& out) {
    for (Canvas* c : Registry())
        if (&c->gameObject()->scene() == &scene && !c->IsDestroying()) out.push_back(c);
}

// Collect applies each laid-out mask without asking whether it is enabled, so switching one on or
// off has to be reported as a layout change.
void RectMask::OnEnable() {
    LayoutSource::NoteChange();
}
void RectMask::OnDisable() {
    LayoutSource::NoteChange();
}

// Writing these needs no reset of the cached scale, because scaleFactor() compares the values
// themselves.
void Canvas::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    v.Field("renderMode", mode_);
    v.Field("referenceResolution", reference_);
    v.Field("matchWidthOrHeight", match_);
}

}  // namespace km
