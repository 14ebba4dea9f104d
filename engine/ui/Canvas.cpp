#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/render/Matrix.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace km {
namespace {
ClipRect Intersect(ClipRect a, ClipRect b) {
    if (a.width < 0) return b;
    if (b.width < 0) return a;
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}
ClipRect ScreenBounds(const Affine2& m, Rect r) {
    Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}), m.Apply({r.x, r.y + r.height}),
                    m.Apply({r.x + r.width, r.y + r.height})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0, static_cast<int>(std::lround(y1)) - iy0};
}
}  // namespace

KM_REGISTER_COMPONENT(Canvas);
KM_REGISTER_COMPONENT(RectMask);

float Canvas::scaleFactor() const {
    if (mode_ == CanvasMode::WorldSpace) return 1;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (reference_.x <= 0 || reference_.y <= 0 || w <= 0 || h <= 0) return 1;
    float m = std::clamp(match_, 0.0f, 1.0f);
    return std::exp(std::log(w / reference_.x) * (1 - m) + std::log(h / reference_.y) * m);
}

Rect Canvas::rootRect() const {
    if (mode_ == CanvasMode::ScreenSpaceOverlay) {
        float s = scaleFactor();
        float w = static_cast<float>(Screen::width()) / s, h = static_cast<float>(Screen::height()) / s;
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
        return {s, 0, 0, s, static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.5f};
    }
    if (!ctx) return {};
    Matrix34 m = WorldMatrix(transform());
    float k = ctx->pixelsPerUnit;
    return {m.m[0][0] * k,
            m.m[1][0] * k,
            m.m[0][1] * k,
            m.m[1][1] * k,
            ctx->pixelRect.x + ctx->pixelRect.width * 0.5f + (m.m[0][3] - ctx->cameraPosition.x) * k,
            ctx->pixelRect.y + ctx->pixelRect.height * 0.5f + (m.m[1][3] - ctx->cameraPosition.y) * k};
}

void Canvas::Walk(GameObject& node, Rect rect, const Affine2& toScreen, ClipRect clip, std::vector<Placed>& out) {
    for (auto& c : node.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && !g->IsDestroying())
            out.push_back({g, toScreen, rect, clip});
    if (node.GetComponent<RectMask>()) clip = Intersect(clip, ScreenBounds(toScreen, rect));
    for (GameObject* child : node.children()) {
        if (!child->activeSelf() || child->IsDestroying() || child->GetComponent<Canvas>()) continue;
        Rect childRect = rect;
        Vector3 pos = child->transform().localPosition(), scale = child->transform().localScale();
        if (auto* rt = child->GetComponent<RectTransform>()) {
            childRect = rt->Resolve(rect);
            pos = child->transform().localPosition();
        } else {
            childRect = {rect.x - pos.x, rect.y - pos.y, rect.width, rect.height};
            if (scale.x != 0 && scale.y != 0)
                childRect = {childRect.x / scale.x, childRect.y / scale.y, childRect.width / scale.x,
                             childRect.height / scale.y};
        }
        Affine2 local{scale.x, 0, 0, scale.y, pos.x, pos.y};
        Walk(*child, childRect, toScreen * local, clip, out);
    }
}

void Canvas::Collect(const RenderContext* ctx, std::vector<Placed>& out) {
    ClipRect clip;
    if (ctx && ctx->camera) clip = ctx->list.clip();
    Walk(*gameObject(), rootRect(), CanvasToScreen(ctx), clip, out);
}

void Canvas::Emit(RenderContext& ctx) {
    thread_local std::vector<Placed> placed;
    placed.clear();
    Collect(&ctx, placed);
    ClipRect outer = ctx.list.clip();
    for (const Placed& p : placed) {
        ctx.list.SetClip(p.clip);
        UiDrawContext draw{ctx.list, p.toScreen, p.rect};
        p.graphic->Draw(draw);
    }
    ctx.list.SetClip(outer);
}

void Canvas::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    v.Field("renderMode", mode_);
    v.Field("referenceResolution", reference_);
    v.Field("matchWidthOrHeight", match_);
}

}  // namespace km
