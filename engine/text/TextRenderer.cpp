/*
 * Draws a text block in the world by combining the object's world matrix with the camera into one
 * map from box units to pixels. The setters only store values, and the block notices the changes
 * when Emit asks for its layout.
 */
#include "engine/text/TextRenderer.h"

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/Matrix.h"
#include "engine/text/TextMesh.h"

namespace km {

KM_REGISTER_COMPONENT(TextRenderer);

void TextRenderer::Emit(RenderContext& ctx) {
    if (block_.text.empty()) return;
    const TextLayoutResult& layout = block_.Layout(size_.x, size_.y);
    Matrix34 m = WorldMatrix(transform());
    float k = ctx.pixelsPerUnit;
    Affine2 map;
    map.a = m.m[0][0] * k;
    map.c = m.m[0][1] * k;
    map.b = m.m[1][0] * k;
    map.d = m.m[1][1] * k;
    float ox = -pivot_.x * size_.x, oy = -pivot_.y * size_.y;
    // The camera position lands at the centre of pixelRect. The pivot offset, (-2, -0.5) for a 4
    // by 1 box with a central pivot, goes through a to d, which already include `k`.
    map.tx = ctx.pixelRect.x + ctx.pixelRect.width * 0.5f + (m.m[0][3] - ctx.cameraPosition.x) * k + map.a * ox +
             map.c * oy;
    map.ty = ctx.pixelRect.y + ctx.pixelRect.height * 0.5f + (m.m[1][3] - ctx.cameraPosition.y) * k + map.b * ox +
             map.d * oy;
    EmitText(ctx.list, layout, block_.fontId(), map, color_);
}

void TextRenderer::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    block_.Visit(v);
    v.Field("color", color_);
    v.Field("size", size_);
    v.Field("pivot", pivot_);
}

}  // namespace km
