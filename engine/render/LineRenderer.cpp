/*
 * Turns a list of points into one textured or plain quad per pair of neighbouring points. Emit
 * projects all the points to screen pixels first and only then widens each segment, so the width
 * lies flat on the screen whatever the depth of the points. Nothing is cached between frames: a
 * changed position, width or colour shows at the next Emit.
 */
#include "engine/render/LineRenderer.h"

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Matrix.h"
#include "engine/render/Textures.h"

namespace km {

KM_REGISTER_COMPONENT(LineRenderer);

void LineRenderer::Emit(RenderContext& ctx) {
    size_t n = positions_.size();
    if (n < 2) return;
    Matrix34 world = useWorldSpace_ ? Matrix34{} : WorldMatrix(transform());
    std::vector<Vector2> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = ctx.ToScreen(world.MultiplyPoint(positions_[i]));
    // The closing segment counts like the others: three points give three segments, and width and
    // colour reach their end values back at the first point.
    if (loop_) points.push_back(points.front());

    const Sprite* sprite = sprite_.empty() ? nullptr : Sprites::Find(sprite_);
    const TextureInfo* tex = sprite ? Textures::Get(sprite->texture) : nullptr;
    int texture = tex ? sprite->texture : 0;
    Vector2 uvMin{0, 0}, uvMax{1, 1};
    if (tex) {
        uvMin = {sprite->region.x / tex->width, sprite->region.y / tex->height};
        uvMax = {(sprite->region.x + sprite->region.width) / tex->width,
                 (sprite->region.y + sprite->region.height) / tex->height};
    }
    const Material* material = materialObject();
    BlendMode blend = material ? material->blend() : BlendMode::Alpha;
    Color tintMaterial = material ? material->color() : Color::White();

    size_t segments = points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        float t0 = static_cast<float>(i) / static_cast<float>(segments);
        float t1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        Vector2 a = points[i], b = points[i + 1];
        Vector2 d = b - a;
        float len = d.Magnitude();
        // Coincident points have no direction, and dividing by their length would fail. The
        // skipped segment still counts in t0 and t1.
        if (len <= 1e-4f) continue;
        // The direction turned a quarter turn counterclockwise: for a segment running right it
        // points up, so the corners below follow the bottom-left, bottom-right, top-right,
        // top-left order.
        Vector2 normal{-d.y / len, d.x / len};
        // Half widths in pixels, since the quad extends to both sides of the line. With widths 0.1
        // to 0.3, two segments and 100 pixels per unit, the first segment goes from 5 to 10.
        float w0 = (startWidth_ + (endWidth_ - startWidth_) * t0) * ctx.pixelsPerUnit * 0.5f;
        float w1 = (startWidth_ + (endWidth_ - startWidth_) * t1) * ctx.pixelsPerUnit * 0.5f;
        Color c0 = Color::Lerp(startColor_, endColor_, t0) * tintMaterial;
        Color c1 = Color::Lerp(startColor_, endColor_, t1) * tintMaterial;
        DrawVertex v[4] = {DrawList::Vertex(a - normal * w0, {uvMin.x, uvMax.y}, c0),
                           DrawList::Vertex(b - normal * w1, {uvMax.x, uvMax.y}, c1),
                           DrawList::Vertex(b + normal * w1, {uvMax.x, uvMin.y}, c1),
                           DrawList::Vertex(a + normal * w0, {uvMin.x, uvMin.y}, c0)};
        Vector2 corners[4] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}, {v[3].x, v[3].y}};
        if (ctx.list.Outside(corners, 4)) continue;
        static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        ctx.list.Triangles(texture, 0, blend, v, 4, kQuad, 6);
    }
}

void LineRenderer::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    v.Field("positions", positions_);
    v.Field("useWorldSpace", useWorldSpace_);
    v.Field("loop", loop_);
    v.Field("startWidth", startWidth_);
    v.Field("endWidth", endWidth_);
    v.Field("startColor", startColor_);
    v.Field("endColor", endColor_);
    v.Field("sprite", sprite_);
}

}  // namespace km
